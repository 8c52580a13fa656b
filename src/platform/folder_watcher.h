// A recursive folder watcher on inotify: one thread per watcher that reports changes below its
// folders, adding watches for folders created after the start.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.h"

namespace platform {

// What changed. Access and attribute changes are not watched, so they never appear.
struct FolderNotice {
  enum class Kind { created, removed, changed, renamed };
  Kind kind = Kind::changed;
  std::vector<std::filesystem::path> paths;
  // Changes were lost (the kernel queue overflowed, or a watched folder itself went away): whatever
  // the watcher knows of may have changed.
  bool rescan = false;
};

class FolderWatcher {
 public:
  // Called on the watcher's own thread with each notice, or with the watcher's error text.
  using Handler = std::function<void(const Result<FolderNotice>&)>;

  static Result<std::unique_ptr<FolderWatcher>> create(Handler handler);
  // Stops the thread; no handler call runs after this returns.
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Watches `folder` and every folder below it (links below it are not followed). Fails when
  // `folder` itself cannot be watched; the first folder below it that cannot be watched (the
  // system's watch limit) is logged as "could not watch a folder".
  Status watch_recursive(const std::filesystem::path& folder);

  class Impl;  // defined by the implementation alone, so only `create` can make one
  explicit FolderWatcher(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
