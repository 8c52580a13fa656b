#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr char not_a_file[] = "This is not an ordinary file, so Corvantile does not read it.";
constexpr char too_big[] = "This file is too big to read into memory. Close other programs and try again.";

Error system_error() { return fail(error_text(errno)); }

// The descriptor, or minus the error number.
int open_descriptor(const fs::path& path, int flags) {
  int descriptor;
  do descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  while (descriptor < 0 && errno == EINTR);
  return descriptor < 0 ? -errno : descriptor;
}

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
    if (filled == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);
    auto read = read_some(file, std::span(bytes).subspan(filled));
    if (!read) return fail(read.error());
    if (*read == 0) break;
    filled += *read;
  }
  bytes.resize(filled);
  return done();
}

}  // namespace

std::string error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

File& File::operator=(File&& other) noexcept {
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
  if (auto size = regular_size(*file); !size) return fail(size.error());
  return file;
}

Result<std::size_t> read_some(File& file, std::span<std::uint8_t> buffer) {
  for (;;) {
    ssize_t read = ::read(file.descriptor(), buffer.data(), buffer.size());
    if (read >= 0) return static_cast<std::size_t>(read);
    if (errno != EINTR) return system_error();
  }
}

Result<std::optional<Bytes>> read_whole(const fs::path& path) {
  // Non-blocking, so that opening a pipe or device never waits; only regular files are read.
  int descriptor = open_descriptor(path, O_RDONLY | O_NONBLOCK);
  if (descriptor == -ENOENT) return std::optional<Bytes>();
  if (descriptor < 0) return fail(error_text(-descriptor));
  File file(descriptor);
  auto size = regular_size(file);
  if (!size) return fail(size.error());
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
  return std::optional<Bytes>(std::move(bytes));
}

Result<File> WriteSteps::create(const fs::path& path) const { return open_file(path, O_WRONLY | O_CREAT | O_TRUNC); }

Status WriteSteps::write(File& file, std::span<const std::uint8_t> bytes) const {
  while (!bytes.empty()) {
    ssize_t written = ::write(file.descriptor(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return system_error();
    if (written == 0) return fail(error_text(EIO));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return done();
}

Status WriteSteps::flush(File& file) const {
  if (::fsync(file.descriptor()) != 0) return system_error();
  return done();
}

Status WriteSteps::rename(const fs::path& from, const fs::path& to) const {
  if (::rename(from.c_str(), to.c_str()) != 0) return system_error();
  return done();
}

Result<bool> WriteSteps::rename_new(const fs::path& from, const fs::path& to) const {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return system_error();
  // A file system without the no-replace rename: a hard link is just as exclusive.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return system_error();
  }
  ::unlink(from.c_str());
  return true;
}

const WriteSteps& disk() {
  static const WriteSteps steps;
  return steps;
}

Status sync_folder(const fs::path& folder) {
  auto opened = open_file(folder, O_RDONLY | O_DIRECTORY);
  if (!opened) return fail(opened.error());
  if (::fsync(opened->descriptor()) != 0) return system_error();
  return done();
}

void remove_quietly(const fs::path& path) { ::unlink(path.c_str()); }

Status remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return system_error();
  return done();
}

std::optional<EntryFacts> entry_facts(const fs::path& path) {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0) return std::nullopt;
  EntryFacts entry;
  entry.is_directory = S_ISDIR(facts.st_mode);
  entry.size = S_ISREG(facts.st_mode) ? static_cast<std::uint64_t>(facts.st_size) : 0;
  entry.modified_ms = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1'000'000;
  return entry;
}

}  // namespace platform
