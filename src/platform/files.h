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
// Up to `buffer.size()` bytes; 0 at the end of the file. Interrupted reads are retried.
Result<std::size_t> read_some(File& file, std::span<std::uint8_t> buffer);

// The whole file; none when it does not exist. A file too big for memory fails with a sentence.
Result<std::optional<Bytes>> read_whole(const std::filesystem::path& path);

// The steps of writing a file through a temporary sibling. The program uses `disk()`; tests make one
// step fail by overriding it.
class WriteSteps {
 public:
  virtual ~WriteSteps() = default;
  // Creates the file, or cuts an existing one to zero length.
  virtual Result<File> create(const std::filesystem::path& path) const;
  // Writes every byte, retrying interrupted writes; a write that takes no bytes fails.
  virtual Status write(File& file, std::span<const std::uint8_t> bytes) const;
  // Flushes the file's data to the disk.
  virtual Status flush(File& file) const;
  // Renames over `to`, replacing it.
  virtual Status rename(const std::filesystem::path& from, const std::filesystem::path& to) const;
  // Renames to `to` only while no entry has that name, in one step; false when the name is taken.
  virtual Result<bool> rename_new(const std::filesystem::path& from, const std::filesystem::path& to) const;
};
const WriteSteps& disk();

// Flushes a folder's entries (a rename into it) to the disk.
Status sync_folder(const std::filesystem::path& folder);
// Removes a file; a failure is ignored.
void remove_quietly(const std::filesystem::path& path);

// Removes a file (never a folder); a file that is not there counts as removed.
Status remove_file(const std::filesystem::path& path);

// An entry as a folder listing reports it, links not followed.
struct EntryFacts {
  bool is_directory = false;  // a link to a folder is no folder
  std::uint64_t size = 0;     // 0 for anything but a regular file
  std::int64_t modified_ms = 0;
};
std::optional<EntryFacts> entry_facts(const std::filesystem::path& path);

}  // namespace platform
