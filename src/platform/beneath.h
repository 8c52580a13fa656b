// Files below a folder, reached through the folder's own descriptor so that no part below it is
// followed when it is a symbolic link. The folder itself is opened as its path says, links
// followed: a library may live behind a link to another drive. Relative paths given here are
// checked by the caller: no empty, "." or ".." parts.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "result.h"

namespace platform {

// Why a call below a folder failed.
struct FileError {
  std::string text;  // the system's words
  enum class Kind { other, missing, link, exists } kind = Kind::other;
  std::filesystem::path at;  // for a link: where it lies, relative to the folder
};
template <typename T>
using Below = Result<T, FileError>;

// How paths below a folder are resolved: by the kernel in one call (openat2), or part by part
// with O_NOFOLLOW, which kernels without openat2 need.
enum class Resolver { kernel, parts };

// What an exchange of two names did.
enum class Exchange { done, missing, unsupported };

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::other;
};

class Folder {
 public:
  // `path` itself, links to it followed.
  static Below<Folder> open(const std::filesystem::path& path, Resolver resolver = Resolver::kernel);

  // The folder at `relative` below this one.
  Below<Folder> folder(const std::filesystem::path& relative) const;
  // The folder `name` directly in this one, made when missing.
  Below<Folder> make_folder(const std::string& name) const;
  // A file below, opened for reading without waiting on a pipe or device.
  Below<File> open_for_reading(const std::filesystem::path& relative) const;
  // A new file `name` for writing; an entry of that name already there fails with `exists`, or
  // with `link` when it is a link.
  Below<File> create_new(const std::string& name) const;
  // Renames `from` to `to`, both in this folder, replacing `to` (a link there is replaced, never
  // followed).
  Status rename(const std::string& from, const std::string& to) const;
  // Renames `from` to `to` only while no entry has that name, in one step; false when it is taken.
  Result<bool> rename_new(const std::string& from, const std::string& to) const;
  // Swaps the entries `a` and `b` of this folder in one step (links are swapped themselves, never
  // followed): `missing` when either name is not there, `unsupported` where the file system
  // cannot (FUSE answers EINVAL).
  Result<Exchange> exchange(const std::string& a, const std::string& b) const;
  // Removes the file `name` (a link itself, never what it names; never a folder); a name that is
  // not there counts as removed.
  Status remove_file(const std::string& name) const;
  void remove_quietly(const std::string& name) const;
  // Sets the permission bits of the entry `name` (a link is refused, never followed).
  Status set_mode(const std::string& name, std::uint32_t mode) const;
  // Sets the modification time of the entry `name` (a link itself, never what it names) to now.
  Status touch(const std::string& name) const;
  // The entry `name` as the listing reports it, links not followed; none when it cannot be read.
  std::optional<EntryFacts> facts(const std::string& name) const;
  // Every entry but "." and ".."; a listing that fails part-way fails whole.
  Below<std::vector<FolderEntry>> entries() const;
  // Every entry that can be read: a read of the listing that fails is passed over for the next
  // one (the listing ends after a few failures in a row); none when the folder cannot be listed.
  std::optional<std::vector<FolderEntry>> readable_entries() const;
  // Flushes the folder's entries (a rename into it) to the disk.
  Status sync() const;

 private:
  Folder(File file, Resolver resolver) : file_(std::move(file)), resolver_(resolver) {}
  Below<File> open_below(const std::filesystem::path& relative, int flags) const;
  int read_listing(std::vector<FolderEntry>& entries, int passed_over_reads) const;

  File file_;
  Resolver resolver_;
};

// The steps of writing a file through a temporary sibling. The program uses `disk()`; tests make one
// step fail by overriding it.
class WriteSteps {
 public:
  virtual ~WriteSteps() = default;
  // Creates the new file `name` in `folder` (`Folder::create_new`).
  virtual Below<File> create(const Folder& folder, const std::string& name) const;
  // Writes every byte, retrying interrupted writes; a write that takes no bytes fails.
  virtual Status write(File& file, std::span<const std::uint8_t> bytes) const;
  // Copies up to `most` bytes from `from` to `file` in the kernel (`copy_in_kernel`).
  virtual Result<std::optional<std::size_t>> copy(File& from, File& file, std::size_t most) const;
  // Flushes the file's data to the disk.
  virtual Status flush(File& file) const;
  // Flushes the whole file system that holds `file` (`flush_file_system`); false when it cannot.
  virtual Result<bool> flush_file_system(const File& file) const;
  // Renames `from` over `to` in `folder`.
  virtual Status rename(const Folder& folder, const std::string& from, const std::string& to) const;
  // Renames `from` to `to` in `folder` only while that name is free (`Folder::rename_new`).
  virtual Result<bool> rename_new(const Folder& folder, const std::string& from, const std::string& to) const;
  // Swaps `a` and `b` in `folder` (`Folder::exchange`).
  virtual Result<Exchange> exchange(const Folder& folder, const std::string& a, const std::string& b) const;
  // Flushes the folder's entries to the disk (`Folder::sync`).
  virtual Status sync(const Folder& folder) const;
};
const WriteSteps& disk();

}  // namespace platform
