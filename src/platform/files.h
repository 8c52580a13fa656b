// The file layer under the library: whole-file reads and the steps of an atomic write, with the
// system's error texts ("No such file or directory (os error 2)").
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "result.h"

namespace platform {

// The system's text for an error number.
std::string error_text(int error_number);

// An open file, closed when dropped.
class File {
 public:
  explicit File(int descriptor) : descriptor_(descriptor) {}
  File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  File& operator=(File&& other) noexcept;
  ~File();
  int descriptor() const { return descriptor_; }
  // Hands the descriptor to a new owner; the file no longer closes it.
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

// The size of an open regular file; a folder, pipe or device is refused.
Result<std::size_t> regular_size(const File& file);
// A regular file opened for reading; a folder, pipe or device is refused, never waited on.
Result<File> open_for_reading(const std::filesystem::path& path);
// What an entry is: a regular file, a folder, a symbolic link (where links are not followed) or
// anything else.
enum class EntryKind { file, folder, link, other };

// An entry opened as itself, with what its descriptor says it is.
struct OpenedEntry {
  File file;
  EntryKind kind = EntryKind::other;  // never `link`
  std::uint64_t size = 0;             // bytes of a regular file
};
// Why an entry could not be opened as itself: nothing is there, it is a link, or anything else.
struct EntryOpenFailure {
  std::string text;
  enum class Cause { missing, link, other } cause = Cause::other;
};
// The entry at `path` itself opened for reading: a link there is refused, never followed, and a
// pipe or device is never waited on. What it is comes from the open descriptor, so an entry
// swapped after an earlier look is seen as what was opened.
Result<OpenedEntry, EntryOpenFailure> open_entry_for_reading(const std::filesystem::path& path);
// The file at `path` for writing, created or emptied (links followed).
Result<File> open_for_writing(const std::filesystem::path& path);
// Up to `buffer.size()` bytes; 0 at the end of the file. Interrupted reads are retried.
Result<std::size_t> read_some(File& file, std::span<std::uint8_t> buffer);
// Moves the file's position to `offset` bytes from its start.
Status seek(File& file, std::uint64_t offset);
// Up to `buffer.size()` bytes from `offset` on, leaving the file's position alone.
Result<std::size_t> read_at(const File& file, std::span<std::uint8_t> buffer, std::uint64_t offset);
// Copies up to `most` bytes from the position of `from` to the position of `to` inside the kernel,
// no byte passing through the program; 0 at the end of `from`. None when the two files cannot be
// copied so (other file systems, a file system that does not offer it): nothing was copied then.
Result<std::optional<std::size_t>> copy_in_kernel(File& from, File& to, std::size_t most);
// Starts writing `length` bytes of the file from `offset` on to the disk, without waiting for it.
void start_writing_back(const File& file, std::uint64_t offset, std::uint64_t length);
// Flushes everything written to the file system that holds `file`, in one call. False, having
// done nothing, where that would not reach the disk: a file system in user space (FUSE, as many
// cloud drives are) hears of no such flush, so its files are flushed one by one instead.
Result<bool> flush_file_system(const File& file);

// A new file at `path` for reading and writing, readable by its owner only; an entry already there
// (a link too) fails.
Result<File> create_private_file(const std::filesystem::path& path);
// A second descriptor of the same open file; the two share its position.
Result<File> duplicate(const File& file);
// A new folder in `parent` named `prefix` and six random characters, readable by its owner only.
Result<std::filesystem::path> make_temporary_folder(const std::filesystem::path& parent, const std::string& prefix);

// The whole file; none when it does not exist. A file too big for memory fails with a sentence.
Result<std::optional<Bytes>> read_whole(const std::filesystem::path& path);
// The rest of an open regular file; a folder, pipe or device is refused, and a file too big for
// memory fails with a sentence.
Result<Bytes> read_all(File& file);

// An entry as a folder listing reports it, links not followed.
struct EntryFacts {
  bool is_directory = false;  // a link to a folder is no folder
  bool is_link = false;
  std::uint64_t size = 0;     // 0 for anything but a regular file
  std::int64_t modified_ms = 0;
  std::uint64_t inode = 0;    // a file replaced by a rename has another
};

}  // namespace platform
