// Watching the library folder and linked folders for changes made by anything but this program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "guarded.h"
#include "json.h"
#include "platform/folder_watcher.h"
#include "result.h"

namespace shell {
class App;
}
namespace library {
class LibraryState;
}

namespace watch {

inline constexpr char watcher_busy[] = "watcher is busy";
inline constexpr char settings_busy[] = "settings are busy";

// One message of the change channel: none for the library folder, else a link id.
using Change = std::optional<std::string>;

// An unbounded channel of changes from the watchers' threads to the one debounce thread. It closes
// when the last sender is dropped.
class ChangeChannel {
 public:
  void send(Change change);
  // The next change; none when `deadline` passed first (none: wait without limit) or the channel
  // closed.
  std::optional<Change> receive(std::optional<std::chrono::steady_clock::time_point> deadline = {});
  bool closed();

 private:
  friend class ChangeSender;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Change> changes_;
  int senders_ = 0;
};

class ChangeSender {
 public:
  explicit ChangeSender(std::shared_ptr<ChangeChannel> channel);
  ChangeSender(const ChangeSender& other);
  ChangeSender& operator=(const ChangeSender&) = delete;
  ~ChangeSender();
  void send(Change change) const { channel_->send(std::move(change)); }

 private:
  std::shared_ptr<ChangeChannel> channel_;
};

// The sending end of the change channel once the first `folders_watch` made it, and the debounce
// thread that reads the other end.
struct ChangeFeed {
  std::optional<ChangeSender> sender;
  std::thread debounce;
  bool stopped = false;  // the program is closing: no feed is made again
  // Closes the channel and joins the thread.
  ~ChangeFeed();
};

// The managed watch state: the live watchers and the change feed.
struct WatchState {
  Guarded<std::vector<std::unique_ptr<platform::FolderWatcher>>> watchers;
  Guarded<ChangeFeed> feed;
};

using LinkedFolders = std::vector<std::pair<std::string, std::filesystem::path>>;

// What one watcher's handler knows, fixed when the watchers are built.
struct HandlerData {
  ChangeSender sender;
  std::optional<std::filesystem::path> library;
  LinkedFolders links;  // in link-id order
};

// The payload of "folder-changed".
struct FolderChange {
  bool library = false;
  std::vector<std::string> links;  // each once, in byte order
};
void to_json(json& out, const FolderChange& change);

// The program's own writes: a path noted here is not reported for 4 seconds.
void note_own_write(const std::filesystem::path& path);
bool is_own_write(const std::filesystem::path& path);

// The linked folders that are existing directories, in link-id order.
LinkedFolders collect_watch_folders(const std::map<std::string, std::string>& links);

// Turns one watcher notice (or error) into change messages.
void on_event(const HandlerData& data, const Result<platform::FolderNotice>& event);
// Gathers changes for 900 ms after the first of a batch, then emits one change; ends when the
// channel closes.
void debounce_thread(ChangeChannel& channel, const std::function<void(const FolderChange&)>& emit);

// Stops and drops every watcher.
void stop_all(WatchState& state);

// For the program's close: stops every watcher, closes the change channel and waits until the
// debounce thread has ended; later `folders_watch` calls, and one under way, keep no watcher.
void stop(WatchState& state);

// Starts a watcher of `folder` that hands its notices to `data`; none when it cannot.
using StartWatcher =
    std::function<std::unique_ptr<platform::FolderWatcher>(const std::filesystem::path& folder, HandlerData data)>;

// Rebuilds the watchers of the library folder and the linked folders that exist, each made by
// `start`. A rebuild still under way when `stop` comes keeps none and fails with the closing
// sentence.
Status watch_folders(shell::App& app, library::LibraryState& state, WatchState& watch, const StartWatcher& start);

// `watch_folders` with inotify watchers.
Status folders_watch(shell::App& app, library::LibraryState& state, WatchState& watch);

}  // namespace watch
