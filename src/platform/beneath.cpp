/*
 * Works on entries by name relative to an open directory descriptor, which keeps pointing at the
 * same folder even when its path is renamed. Opening anything below goes through `open_below`,
 * which picks the resolver and turns a negative error number into a `FileError`; the other
 * operations hand single names straight to the system calls that take a descriptor. A `Folder`
 * opened below another keeps its resolver. `WriteSteps` forwards to a `Folder` or a descriptor and
 * holds no state; the order of create, write, flush, rename and folder sync is up to the caller.
 */
#include "platform/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace platform {
namespace fs = std::filesystem;
namespace {

FileError error_of(int number, fs::path at = {}) {
  FileError error{error_text(number)};
  if (number == ENOENT) error.kind = FileError::Kind::missing;
  if (number == EEXIST) error.kind = FileError::Kind::exists;
  if (number == ELOOP) {
    error.kind = FileError::Kind::link;
    error.at = std::move(at);
  }
  return error;
}

bool is_link_at(int folder, const std::string& name) {
  struct stat facts {};
  return ::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode);
}

// The descriptor, or minus the error number; interrupted calls are retried.
template <typename Open>
int retrying(Open open) {
  int descriptor;
  do descriptor = open();
  while (descriptor < 0 && errno == EINTR);
  // The error number is taken at once, before another call can change errno.
  return descriptor < 0 ? -errno : descriptor;
}

// openat2 refuses any link on the way (ELOOP) and any path that leaves `folder`.
int open_by_kernel(int folder, const fs::path& relative, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // openat2 rejects a mode given without O_CREAT, unlike openat, which ignores it.
  how.mode = (flags & O_CREAT) ? 0666 : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  return retrying([&] { return static_cast<int>(::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how)); });
}

// Each part opened with O_NOFOLLOW, which fails on a link: with ELOOP, or with ENOTDIR where a
// folder was asked for.
int open_by_parts(int folder, const fs::path& relative, int flags) {
  File current(-1);
  int at = folder;
  for (auto part = relative.begin(); part != relative.end();) {
    const fs::path& name = *part;
    bool last = ++part == relative.end();
    // Only the last part gets the caller's flags; the ones before it are opened as folders. For
    // "a/b/c", "a" and "b" are opened in turn, each relative to the one before, and "c" with
    // `flags`.
    int part_flags = last ? flags | O_NOFOLLOW : O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
    int opened = retrying([&] { return ::openat(at, name.c_str(), part_flags | O_CLOEXEC, 0666); });
    // A plain file in the way gives ENOTDIR too, so the entry is looked at to tell a link apart;
    // both resolvers then report a link as ELOOP.
    if (opened == -ENOTDIR && is_link_at(at, name.native())) return -ELOOP;
    if (opened < 0 || last) return opened;
    current = File(opened);
    at = current.descriptor();
  }
  return -EINVAL;
}

// The first part of `relative` that is a link, for telling the user where it is.
fs::path first_link(int folder, const fs::path& relative) {
  fs::path walked;
  File current(-1);
  int at = folder;
  for (const auto& part : relative) {
    walked /= part;
    if (is_link_at(at, part.native())) return walked;
    int opened = retrying([&] { return ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (opened < 0) break;
    current = File(opened);
    at = current.descriptor();
  }
  return relative;
}

EntryKind kind_of(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryKind::file;
    case DT_DIR: return EntryKind::folder;
    case DT_LNK: return EntryKind::link;
    default: return EntryKind::other;
  }
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

struct DirectoryCloser {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

}  // namespace

Below<Folder> Folder::open(const fs::path& path, Resolver resolver) {
  int opened = retrying([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (opened < 0) return error_of(-opened);
  return Folder(File(opened), resolver);
}

Below<File> Folder::open_below(const fs::path& relative, int flags) const {
  // This starting value sends the parts resolver, and a kernel that lacks openat2, down the same
  // fallback.
  int opened = -ENOSYS;
  if (resolver_ == Resolver::kernel) opened = open_by_kernel(file_.descriptor(), relative, flags);
  if (opened == -ENOSYS) opened = open_by_parts(file_.descriptor(), relative, flags);
  if (opened == -ELOOP) return error_of(ELOOP, first_link(file_.descriptor(), relative));
  if (opened < 0) return error_of(-opened);
  return File(opened);
}

Below<Folder> Folder::folder(const fs::path& relative) const {
  // An empty path means this folder itself, but neither resolver opens an empty path, so "."
  // stands in.
  auto opened = open_below(relative.empty() ? fs::path(".") : relative, O_RDONLY | O_DIRECTORY);
  if (!opened) return opened.failure();
  return Folder(std::move(*opened), resolver_);
}

Below<Folder> Folder::make_folder(const std::string& name) const {
  // An existing entry is accepted here and judged by the opening that follows, which fails when it
  // is a file or a link.
  if (::mkdirat(file_.descriptor(), name.c_str(), 0777) != 0 && errno != EEXIST) return error_of(errno);
  return folder(name);
}

Below<File> Folder::open_for_reading(const fs::path& relative) const {
  return open_below(relative, O_RDONLY | O_NONBLOCK);
}

Below<File> Folder::create_new(const std::string& name) const {
  auto created = open_below(name, O_WRONLY | O_CREAT | O_EXCL);
  // O_EXCL reports a link as a taken name like any other, so a second look is needed to answer
  // `link`.
  if (!created && created.failure().kind == FileError::Kind::exists && is_link_at(file_.descriptor(), name))
    return error_of(ELOOP, name);
  return created;
}

Status Folder::rename(const std::string& from, const std::string& to) const {
  if (::renameat(file_.descriptor(), from.c_str(), file_.descriptor(), to.c_str()) != 0) return fail(error_text(errno));
  return done();
}

Result<bool> Folder::rename_new(const std::string& from, const std::string& to) const {
  int folder = file_.descriptor();
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // Errors other than these two are final and do not lead to the fallback.
  if (errno != EINVAL && errno != ENOSYS) return fail(error_text(errno));
  // A file system without the no-replace rename: a hard link is just as exclusive.
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) {
    if (errno == EEXIST) return false;
    return fail(error_text(errno));
  }
  ::unlinkat(folder, from.c_str(), 0);
  return true;
}

Result<Exchange> Folder::exchange(const std::string& a, const std::string& b) const {
  int folder = file_.descriptor();
  if (::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0) return Exchange::done;
  if (errno == ENOENT) return Exchange::missing;
  if (errno == EINVAL || errno == ENOSYS) return Exchange::unsupported;
  return fail(error_text(errno));
}

Status Folder::remove_file(const std::string& name) const {
  if (::unlinkat(file_.descriptor(), name.c_str(), 0) != 0 && errno != ENOENT) return fail(error_text(errno));
  return done();
}

void Folder::remove_quietly(const std::string& name) const { ::unlinkat(file_.descriptor(), name.c_str(), 0); }

Status Folder::set_mode(const std::string& name, std::uint32_t mode) const {
  if (::fchmodat(file_.descriptor(), name.c_str(), static_cast<mode_t>(mode), AT_SYMLINK_NOFOLLOW) != 0)
    return fail(error_text(errno));
  return done();
}

Status Folder::touch(const std::string& name) const {
  if (::utimensat(file_.descriptor(), name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0) return fail(error_text(errno));
  return done();
}

std::optional<EntryFacts> Folder::facts(const std::string& name) const {
  struct stat facts {};
  if (::fstatat(file_.descriptor(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  EntryFacts entry;
  entry.is_directory = S_ISDIR(facts.st_mode);
  entry.is_link = S_ISLNK(facts.st_mode);
  // Folders, links and devices report 0, as their st_size is no count of file contents.
  entry.size = S_ISREG(facts.st_mode) ? static_cast<std::uint64_t>(facts.st_size) : 0;
  // 2 s and 345,678,901 ns give 2345; a time before 1970 comes out negative.
  entry.modified_ms = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1'000'000;
  entry.inode = static_cast<std::uint64_t>(facts.st_ino);
  return entry;
}

// Reads the listing into `entries`; answers the error number of the first failed read, or 0. With
// `passed_over_reads`, that many failed reads in a row are passed over before the listing ends.
int Folder::read_listing(std::vector<FolderEntry>& entries, int passed_over_reads) const {
  // The listing owns a descriptor of its own, so this folder's stays usable.
  int own = retrying([&] { return ::openat(file_.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (own < 0) return -own;
  std::unique_ptr<DIR, DirectoryCloser> listing(::fdopendir(own));
  if (!listing) {
    // Closing may change errno, so it is saved first; the descriptor still has to be closed here
    // because fdopendir did not take it.
    int number = errno;
    ::close(own);
    return number;
  }
  for (int failures = 0;;) {
    // readdir returns null at the end and on failure alike; only errno, cleared before each read,
    // tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (!entry && errno == 0) return 0;
    if (!entry) {
      // With 0 the first failure ends the listing; with 8, the ninth in a row does, and a read
      // that succeeds starts the count again.
      if (++failures > passed_over_reads) return errno;
      continue;
    }
    failures = 0;
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = kind_of(entry->d_type);
    // Some file systems leave the type out of the listing, so it is asked for; if that fails too,
    // the entry is kept as `other`.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat facts {};
      if (::fstatat(file_.descriptor(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0) kind = kind_of_mode(facts.st_mode);
    }
    entries.push_back({std::move(name), kind});
  }
}

Below<std::vector<FolderEntry>> Folder::entries() const {
  std::vector<FolderEntry> entries;
  if (int failed = read_listing(entries, 0)) return error_of(failed);
  return entries;
}

std::optional<std::vector<FolderEntry>> Folder::readable_entries() const {
  constexpr int passed_over_reads = 8;
  std::vector<FolderEntry> entries;
  int failed = read_listing(entries, passed_over_reads);
  // A listing that broke off still answers with what it read; an empty folder read to its end
  // gives an empty list, not none.
  if (failed && entries.empty()) return std::nullopt;
  return entries;
}

Status Folder::sync() const {
  if (::fsync(file_.descriptor()) != 0) return fail(error_text(errno));
  return done();
}

Below<File> WriteSteps::create(const Folder& folder, const std::string& name) const { return folder.create_new(name); }

Status WriteSteps::write(File& file, std::span<const std::uint8_t> bytes) const {
  while (!bytes.empty()) {
    // One call may take only part: of 10 bytes with 6 written, the last 4 are offered next.
    ssize_t written = ::write(file.descriptor(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return fail(error_text(errno));
    if (written == 0) return fail(error_text(EIO));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return done();
}

Result<std::optional<std::size_t>> WriteSteps::copy(File& from, File& file, std::size_t most) const {
  return copy_in_kernel(from, file, most);
}

Result<bool> WriteSteps::flush_file_system(const File& file) const { return platform::flush_file_system(file); }

Status WriteSteps::flush(File& file) const {
  if (::fsync(file.descriptor()) != 0) return fail(error_text(errno));
  return done();
}

Status WriteSteps::rename(const Folder& folder, const std::string& from, const std::string& to) const {
  return folder.rename(from, to);
}

Result<bool> WriteSteps::rename_new(const Folder& folder, const std::string& from, const std::string& to) const {
  return folder.rename_new(from, to);
}

Result<Exchange> WriteSteps::exchange(const Folder& folder, const std::string& a, const std::string& b) const {
  return folder.exchange(a, b);
}

Status WriteSteps::sync(const Folder& folder) const { return folder.sync(); }

const WriteSteps& disk() {
  // Built on the first call and shared from then on, which works because the steps hold no state.
  static const WriteSteps steps;
  return steps;
}

}  // namespace platform
