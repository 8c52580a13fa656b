#include "platform/locked_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/known_folders.h"
#include "platform/system.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr int make_attempts = 8;
constexpr time_t unlocked_folder_age = 60;  // seconds

std::optional<File> open_lock(const fs::path& folder, int flags) {
  int descriptor = ::open((folder / folder_lock_name).c_str(), flags | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return std::nullopt;
  return File(descriptor);
}

bool lock_now(const File& lock) { return ::flock(lock.descriptor(), LOCK_EX | LOCK_NB) == 0; }

// A clean-up in another copy may have removed the folder between its making and the lock: the
// lock then sits on a file that is no longer there.
bool still_in_place(const File& lock, const fs::path& folder) {
  struct stat held {}, named {};
  return ::fstat(lock.descriptor(), &held) == 0 && ::lstat((folder / folder_lock_name).c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

Result<LockedFolder> LockedFolder::make(const fs::path& parent) {
  if (!make_private_folder(parent)) return fail(error_text(errno ? errno : EIO));
  for (int attempt = 0; attempt < make_attempts; ++attempt) {
    std::string pattern = (parent / (std::to_string(process_id()) + "-XXXXXX")).native();
    if (!::mkdtemp(pattern.data())) return fail(error_text(errno));
    fs::path folder = pattern;
    auto lock = open_lock(folder, O_CREAT | O_EXCL);
    if (lock && lock_now(*lock) && still_in_place(*lock, folder)) return LockedFolder(folder, std::move(*lock));
  }
  return fail(error_text(EAGAIN));
}

std::optional<File> take_abandoned(const fs::path& folder) {
  auto lock = open_lock(folder, 0);
  if (!lock) {
    if (errno != ENOENT) return std::nullopt;
    // No lock file: a folder left by an earlier version, or one that a starting copy has only just
    // made and is about to lock, which a recent modification time tells.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    if (::time(nullptr) - status.st_mtime < unlocked_folder_age) return std::nullopt;
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    return File(descriptor);
  }
  if (!lock_now(*lock)) return std::nullopt;
  return lock;
}

}  // namespace platform
