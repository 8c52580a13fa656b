// Folders of one running copy of the program inside a shared temporary folder: each is held by an
// exclusive lock on the lock file inside it for as long as the copy runs, so that the start-up
// clean-up of another copy removes only folders no running copy holds.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "result.h"

namespace platform {

inline constexpr char folder_lock_name[] = ".lock";

class LockedFolder {
 public:
  // Makes a new folder "<pid>-XXXXXX" in `parent` (made too when missing) and locks it.
  static Result<LockedFolder> make(const std::filesystem::path& parent);

  const std::filesystem::path& path() const { return path_; }

 private:
  LockedFolder(std::filesystem::path path, File lock) : path_(std::move(path)), lock_(std::move(lock)) {}

  std::filesystem::path path_;
  File lock_;  // the lock goes with the descriptor, also when the process ends in any way
};

// The lock of `folder` when no running copy holds it: the caller removes the folder while it holds
// the answer. None while a copy holds it. A folder without a lock file is held by none once it is
// a minute old (younger, a starting copy may be about to lock it).
std::optional<File> take_abandoned(const std::filesystem::path& folder);

}  // namespace platform
