/*
 * Wraps Linux file calls so that failures come back as results with the system's text and open
 * descriptors as `File` objects that close them. Paths are opened through one helper that retries
 * interruptions and keeps descriptors from leaking into started programs. Reading a whole file
 * checks the open descriptor rather than the path, so what was checked is what gets read, and then
 * reads to the actual end, whatever size was reported at first.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "platform/system.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr char not_a_file[] = "This is not an ordinary file, so Corvantile does not read it.";
constexpr char too_big[] = "This file is too big to read into memory. Close other programs and try again.";

// Reads errno, so it must come straight after the failed call, before another call can change it.
Error system_error() { return fail(error_text(errno)); }

// The descriptor, or minus the error number.
int open_descriptor_with_mode(const fs::path& path, int flags, mode_t mode) {
  int descriptor;
  do descriptor = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  while (descriptor < 0 && errno == EINTR);
  return descriptor < 0 ? -errno : descriptor;
}

// The mode matters only when a file is created, and the process's umask narrows it: 0666 under
// umask 022 gives 0644.
int open_descriptor(const fs::path& path, int flags) { return open_descriptor_with_mode(path, flags, 0666); }

Result<File> open_file(const fs::path& path, int flags) {
  int descriptor = open_descriptor(path, flags);
  if (descriptor < 0) return fail(error_text(-descriptor));
  return File(descriptor);
}

// Reads until the end of the file, growing `bytes` past the size the file had when opened.
Status read_to_end(File& file, Bytes& bytes, std::size_t expected) {
  bytes.resize(expected);
  std::size_t filled = 0;
  for (;;) {
    // A full buffer is checked for more with a small read of its own: growing it at once would
    // copy a file of gigabytes into twice its memory just to learn that it has ended.
    std::uint8_t more[64 * 1024];
    // With 100 bytes expected, the first read can fill `bytes`; the next goes to `more` and
    // usually returns 0. If the file grew by 10 bytes, those are appended, and `filled` and the
    // buffer's size both become 110.
    std::span<std::uint8_t> room = filled < bytes.size() ? std::span(bytes).subspan(filled) : std::span(more);
    auto read = read_some(file, room);
    if (!read) return fail(read.error());
    if (*read == 0) break;
    if (room.data() == more) bytes.insert(bytes.end(), more, more + *read);
    filled += *read;
  }
  // Cuts the zeroed tail left when the file shrank or reading began past its start.
  bytes.resize(filled);
  return done();
}

}  // namespace

std::string error_text(int error_number) {
  return system_error_text(error_number) + " (os error " + std::to_string(error_number) + ")";
}

File& File::operator=(File&& other) noexcept {
  // Without this check, assigning a file to itself would close the descriptor it is meant to keep.
  // A descriptor of -1 means there is nothing to close.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

File::~File() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// A pipe or device, which a read would wait on or take other bytes from, is refused.
Result<std::size_t> regular_size(const File& file) {
  struct stat facts {};
  if (::fstat(file.descriptor(), &facts) != 0) return system_error();
  if (S_ISDIR(facts.st_mode)) return fail(error_text(EISDIR));
  if (!S_ISREG(facts.st_mode)) return fail(not_a_file);
  return static_cast<std::size_t>(facts.st_size);
}

// Non-blocking, so that opening a pipe or device never waits.
Result<File> open_for_reading(const fs::path& path) {
  auto file = open_file(path, O_RDONLY | O_NONBLOCK);
  if (!file) return file;
  // Checked after opening and on the descriptor, so replacing the path in between changes nothing.
  // The non-blocking flag may stay, as it does not affect reads of regular files.
  if (auto size = regular_size(*file); !size) return fail(size.error());
  return file;
}

Result<OpenedEntry, EntryOpenFailure> open_entry_for_reading(const fs::path& path) {
  using Cause = EntryOpenFailure::Cause;
  int descriptor = open_descriptor(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) {
    int error = -descriptor;
    // ENOTDIR means a parent in the path is no folder, so nothing can exist there. ELOOP is what
    // O_NOFOLLOW gives for a link in the last part of the path; links among the parents are still
    // followed.
    Cause cause = error == ENOENT || error == ENOTDIR ? Cause::missing : error == ELOOP ? Cause::link : Cause::other;
    return EntryOpenFailure{error_text(error), cause};
  }
  // Owns the descriptor from here on, so the early return below closes it.
  OpenedEntry entry{File(descriptor)};
  struct stat facts {};
  if (::fstat(descriptor, &facts) != 0) return EntryOpenFailure{error_text(errno)};
  entry.kind = S_ISREG(facts.st_mode) ? EntryKind::file : S_ISDIR(facts.st_mode) ? EntryKind::folder : EntryKind::other;
  entry.size = S_ISREG(facts.st_mode) ? static_cast<std::uint64_t>(facts.st_size) : 0;
  return entry;
}

Result<File> open_for_writing(const fs::path& path) {
  return open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
}

Result<std::size_t> read_some(File& file, std::span<std::uint8_t> buffer) {
  for (;;) {
    // Fewer bytes than asked for do not mean the end; only 0 does, and only for a buffer that is
    // not empty.
    ssize_t read = ::read(file.descriptor(), buffer.data(), buffer.size());
    if (read >= 0) return static_cast<std::size_t>(read);
    if (errno != EINTR) return system_error();
  }
}

Status seek(File& file, std::uint64_t offset) {
  if (::lseek(file.descriptor(), static_cast<off_t>(offset), SEEK_SET) < 0) return system_error();
  return done();
}

Result<std::size_t> read_at(const File& file, std::span<std::uint8_t> buffer, std::uint64_t offset) {
  for (;;) {
    ssize_t read = ::pread(file.descriptor(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (read >= 0) return static_cast<std::size_t>(read);
    if (errno != EINTR) return system_error();
  }
}

Result<std::optional<std::size_t>> copy_in_kernel(File& from, File& to, std::size_t most) {
  for (;;) {
    // Null offsets make the kernel use and advance both files' own positions, so repeated calls
    // continue where the last one stopped.
    ssize_t copied = ::copy_file_range(from.descriptor(), nullptr, to.descriptor(), nullptr, most, 0);
    if (copied >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(copied));
    if (errno == EINTR) continue;
    // Empty rather than 0, which means the end of the file. The positions have not moved, so the
    // caller can copy the same bytes by reading and writing.
    if (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS) return std::optional<std::size_t>();
    return system_error();
  }
}

// Only a head start: a failure here shows later, in the flush.
void start_writing_back(const File& file, std::uint64_t offset, std::uint64_t length) {
  ::sync_file_range(file.descriptor(), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

Result<bool> flush_file_system(const File& file) {
  constexpr long fuse_magic = 0x65735546;
  struct statfs facts {};
  if (::fstatfs(file.descriptor(), &facts) != 0) return system_error();
  if (facts.f_type == fuse_magic) return false;
  // Covers the whole file system, so it may also wait for data written by other programs.
  if (::syncfs(file.descriptor()) != 0) return system_error();
  return true;
}

Result<File> create_private_file(const fs::path& path) {
  int descriptor = open_descriptor_with_mode(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (descriptor < 0) return fail(error_text(-descriptor));
  return File(descriptor);
}

Result<File> duplicate(const File& file) {
  int copy = ::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return system_error();
  return File(copy);
}

Result<fs::path> make_temporary_folder(const fs::path& parent, const std::string& prefix) {
  // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds the
  // real name.
  std::string pattern = (parent / (prefix + "XXXXXX")).native();
  if (!::mkdtemp(pattern.data())) return system_error();
  return fs::path(pattern);
}

Result<std::optional<Bytes>> read_whole(const fs::path& path) {
  // Non-blocking, so that opening a pipe or device never waits; only regular files are read.
  int descriptor = open_descriptor(path, O_RDONLY | O_NONBLOCK);
  // Only ENOENT counts as absent; a parent that is not a folder is an error here, unlike in
  // `open_entry_for_reading`.
  if (descriptor == -ENOENT) return std::optional<Bytes>();
  if (descriptor < 0) return fail(error_text(-descriptor));
  File file(descriptor);
  auto bytes = read_all(file);
  if (!bytes) return fail(bytes.error());
  return std::optional<Bytes>(std::move(*bytes));
}

Result<Bytes> read_all(File& file) {
  auto size = regular_size(file);
  if (!size) return fail(size.error());
  // Linux may grant more memory than it has and kill the process once it is filled, so catching a
  // failed allocation is not enough. For example, 4,194,304 pages of 4096 bytes make 16 GiB, and a
  // file of that size or more is refused.
  auto memory = static_cast<unsigned long long>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
  if (static_cast<unsigned long long>(*size) >= memory) return fail(too_big);
  Bytes bytes;
  try {
    if (auto read = read_to_end(file, bytes, *size); !read) return fail(read.error());
  } catch (const std::bad_alloc&) {
    return fail(too_big);
  } catch (const std::length_error&) {
    return fail(too_big);
  }
  return bytes;
}

}  // namespace platform
