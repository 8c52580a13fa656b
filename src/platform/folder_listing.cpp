/*
 * Lists folders and reads the facts of their entries through open descriptors. An `OpenFolder`
 * resolves its path once; children, names and facts are then looked up relative to its descriptor,
 * so renaming or replacing the folder meanwhile does not redirect them. Device and inode number
 * together form the identity by which a caller can recognise a folder it has already visited.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace platform {
namespace fs = std::filesystem;
namespace {

Facts facts_from(const struct stat& facts) {
  Facts out;
  out.kind = S_ISDIR(facts.st_mode)   ? EntryKind::folder
             : S_ISREG(facts.st_mode) ? EntryKind::file
             : S_ISLNK(facts.st_mode) ? EntryKind::link
                                      : EntryKind::other;
  out.size = out.kind == EntryKind::file ? static_cast<std::uint64_t>(facts.st_size) : 0;
  // The nanoseconds count forward even before 1970: -1 s and 500,000,000 ns give -1000 + 500 =
  // -500 ms.
  out.modified_ms = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1'000'000;
  out.identity = {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
  return out;
}

int open_folder_at(int parent, const char* name) {
  int descriptor;
  // O_DIRECTORY makes anything but a folder fail at once, so a pipe is not waited on.
  do descriptor = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

struct CloseListing {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

}  // namespace

Result<std::optional<Facts>> facts_of(const fs::path& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) == 0) return std::optional(facts_from(facts));
  if (errno == ENOENT) return std::optional<Facts>();
  return fail(error_text(errno));
}

std::optional<OpenFolder> OpenFolder::open(const fs::path& path) {
  int descriptor = open_folder_at(AT_FDCWD, path.c_str());
  if (descriptor < 0) return std::nullopt;
  return OpenFolder(File(descriptor));
}

std::optional<OpenFolder> OpenFolder::open_child(const std::string& name) const {
  int descriptor = open_folder_at(folder_.descriptor(), name.c_str());
  if (descriptor < 0) return std::nullopt;
  return OpenFolder(File(descriptor));
}

std::vector<std::string> OpenFolder::names(std::size_t most) const {
  std::vector<std::string> names;
  // The listing owns a descriptor of its own, so this folder stays open for the entries.
  int copy = ::fcntl(folder_.descriptor(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  // Takes over `copy` only on success. Both descriptors share one read position, so without the
  // rewind below a second call would start where the first one stopped.
  std::unique_ptr<DIR, CloseListing> listing(::fdopendir(copy));
  if (!listing) {
    ::close(copy);
    return names;
  }
  ::rewinddir(listing.get());
  // Only kept names count towards the limit; "." and ".." use up none of it.
  while (names.size() < most) {
    const dirent* entry = ::readdir(listing.get());
    if (!entry) break;
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

std::optional<Facts> OpenFolder::child_facts(const std::string& name) const {
  struct stat facts {};
  // Flags of 0 follow links, so a dangling link gives none here, while `entry_facts` still reports
  // it as a link.
  if (::fstatat(folder_.descriptor(), name.c_str(), &facts, 0) != 0) return std::nullopt;
  return facts_from(facts);
}

std::optional<Facts> OpenFolder::entry_facts(const std::string& name) const {
  struct stat facts {};
  if (::fstatat(folder_.descriptor(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return facts_from(facts);
}

Identity OpenFolder::identity() const {
  struct stat facts {};
  if (::fstat(folder_.descriptor(), &facts) != 0) return {};
  return facts_from(facts).identity;
}

}  // namespace platform
