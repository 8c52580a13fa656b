/*
 * Turns inotify events into notices for one handler. `create` opens an inotify descriptor and an
 * eventfd, then starts a thread that sleeps in `poll` on both, while `watch_recursive` adds
 * watches from the caller's thread. The kernel names an event's folder only by its watch
 * descriptor, so both threads share a map from descriptor to path, guarded by one mutex.
 * Destruction writes to the eventfd and joins the thread before the members go.
 */
#include "platform/folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "log.h"
#include "platform/files.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Every write raises IN_MODIFY; IN_CLOSE_WRITE is left out because closing a file opened for writing
// (as `touch` does to set its times) changes nothing in it.
constexpr std::uint32_t watched_changes =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Both halves of a move count as renamed, so a move inside the watched folders gives two notices,
// one with the old path and one with the new.
FolderNotice::Kind kind_of(std::uint32_t mask) {
  if (mask & IN_CREATE) return FolderNotice::Kind::created;
  if (mask & IN_DELETE) return FolderNotice::Kind::removed;
  if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) return FolderNotice::Kind::renamed;
  return FolderNotice::Kind::changed;
}

FolderNotice rescan_notice() {
  FolderNotice notice;
  notice.rescan = true;
  return notice;
}

}  // namespace

class FolderWatcher::Impl {
 public:
  Impl(File inotify, File wake, Handler handler)
      : inotify_(std::move(inotify)), wake_(std::move(wake)), handler_(std::move(handler)) {}

  // The wake-up comes before the join because the thread waits without a timeout. A handler call
  // in progress is waited for.
  ~Impl() {
    std::uint64_t one = 1;
    if (::write(wake_.descriptor(), &one, sizeof one) < 0) {
      // The thread also ends when the descriptors close below; nothing else to do.
    }
    if (thread_.joinable()) thread_.join();
  }

  void start() { thread_ = std::thread([this] { run(); }); }

  Status watch_root(const fs::path& folder) {
    std::lock_guard guard(mutex_);
    int watch = ::inotify_add_watch(inotify_.descriptor(), folder.c_str(), watched_changes | IN_ONLYDIR);
    if (watch < 0) return fail(error_text(errno));
    folders_[watch] = folder;
    // inotify returns the same descriptor for a folder it already watches, so watching one twice
    // keeps a single entry, and a folder first met below another root can become a root itself.
    roots_.insert(watch);
    // Filled by the walk and then dropped: what a root already holds is not reported.
    std::vector<fs::path> found;
    add_below(folder, found);
    return done();
  }

 private:
  // Watches the folders below `folder`, noting what is found in them in `found`.
  void add_below(const fs::path& folder, std::vector<fs::path>& found) {
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) return;
    for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
      if (error) return;
      found.push_back(listing->path());
      if (listing->is_directory(error) && !listing->is_symlink(error)) add_tree(listing->path(), found);
    }
  }

  void add_tree(const fs::path& folder, std::vector<fs::path>& found) {
    int watch = ::inotify_add_watch(inotify_.descriptor(), folder.c_str(), watched_changes | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (watch < 0) {
      if (!limit_logged_) logs::target("watch")->warn("could not watch a folder");
      limit_logged_ = true;
      return;
    }
    // The watch is in place before the listing starts, so an entry made in between is caught by
    // the one or the other, and may be reported twice.
    folders_[watch] = folder;
    add_below(folder, found);
  }

  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd waits[2] = {{inotify_.descriptor(), POLLIN, 0}, {wake_.descriptor(), POLLIN, 0}};
    for (;;) {
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        handler_(fail(error_text(errno)));
        return;
      }
      // Looked at before the events, so a stop does not wait for queued changes to be handled.
      if (waits[1].revents) return;
      ssize_t length = ::read(inotify_.descriptor(), buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        handler_(fail(error_text(errno)));
        return;
      }
      for (char* at = buffer; at < buffer + length;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        handle(*event);
        // Events vary in length: the 16-byte header is followed by `len` bytes of padded name, so
        // one with `len` 16 moves `at` by 32.
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) return handler_(rescan_notice());
    std::unique_lock lock(mutex_);
    auto folder = folders_.find(event.wd);
    // Events queued before their watch was forgotten can still arrive; without a path they are
    // dropped.
    if (folder == folders_.end()) return;
    bool root = roots_.count(event.wd) > 0;
    // The kernel has dropped this watch and may not be asked about it again, so its entry goes.
    // For a deleted root this follows IN_DELETE_SELF, which makes two rescan notices.
    if (event.mask & IN_IGNORED) {
      folders_.erase(folder);
      roots_.erase(event.wd);
      lock.unlock();
      if (root) handler_(rescan_notice());
      return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      lock.unlock();
      // A folder below a root stays silent here, since the watch on its parent reports the same
      // removal or move.
      if (root) handler_(rescan_notice());
      return;
    }
    FolderNotice notice;
    notice.kind = kind_of(event.mask);
    fs::path path = event.len ? folder->second / event.name : folder->second;
    notice.paths.push_back(path);
    // A folder that arrives with contents: watch it, and report what was in it before the watch.
    if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO))) add_tree(path, notice.paths);
    // Released before the handler runs, so that the handler can call `watch_recursive` without
    // deadlocking on the mutex.
    lock.unlock();
    handler_(notice);
  }

  File inotify_;
  File wake_;
  Handler handler_;
  std::thread thread_;
  std::mutex mutex_;
  std::unordered_map<int, fs::path> folders_;  // watch descriptor → folder
  std::set<int> roots_;
  bool limit_logged_ = false;
};

FolderWatcher::FolderWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FolderWatcher::~FolderWatcher() = default;

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::create(Handler handler) {
  int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) return fail(error_text(errno));
  File inotify_file(inotify);
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return fail(error_text(errno));
  auto impl = std::make_unique<Impl>(std::move(inotify_file), File(wake), std::move(handler));
  try {
    // Started only once the object is complete, because the thread uses the mutex and the maps at
    // once.
    impl->start();
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
  return std::make_unique<FolderWatcher>(std::move(impl));
}

Status FolderWatcher::watch_recursive(const fs::path& folder) { return impl_->watch_root(folder); }

}  // namespace platform
