/*
 * Turns file system notices into batched "folder-changed" events for the app. Each watcher calls
 * on_event, which drops uninteresting paths and sends the rest through a ChangeChannel to one
 * debounce thread, which gathers them and emits. The channel counts its senders, and the thread
 * ends once the last sender is gone and the queue is empty. Watchers hold senders, so stopping
 * means dropping the feed's sender and the watchers before joining the thread.
 */
#include "watch.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <thread>

#include "library.h"
#include "library/files.h"
#include "edition.h"
#include "log.h"
#include "shell/app.h"
#include "text.h"

namespace watch {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;
// How long after note_own_write a change at that path is still taken for the program's own.
constexpr auto own_write_span = std::chrono::seconds(4);
// Counted from the first change of a batch, so a steady stream of changes is still reported.
constexpr auto batch_span = std::chrono::milliseconds(900);

// The program's own writes of the last few seconds. Expired ones are dropped once the table has
// doubled since the last look, so a batch of many writes costs each of them a look-up, not a pass.
struct OwnWrites {
  // The floor for prune_at: without it, an emptied table would set the mark to 0 and be scanned on
  // each new write.
  static constexpr std::size_t fewest_before_pruning = 64;
  std::map<fs::path, Clock::time_point> noted;
  std::size_t prune_at = fewest_before_pruning;
};

// Made on first use and shared by the code that writes files and the watchers' handlers, hence the
// guard.
Guarded<OwnWrites>& own_writes() {
  static Guarded<OwnWrites> table;
  return table;
}

// Temporary and partial files of this program, of browsers and of sync clients, and the shell's
// own files: none of them is a change worth a reload.
bool ignored_name(const fs::path& path) {
  std::string name = path.filename().native();
  // A name that is not UTF-8 is not ignored, so its change can still be reported.
  if (name.empty() || !text::is_utf8(name)) return false;
  if (name.size() >= 4 && name.starts_with('~') && name.ends_with(".tmp")) return true;
  if (name.starts_with(".~") || name.ends_with(".partial") || name.ends_with(".crdownload")) return true;
  std::string lower = text::ascii_lower(name);
  return lower == "thumbs.db" || lower == "desktop.ini";
}

// The part of `path` below `base`, when `base` is a leading part of it (compared part by part).
std::optional<fs::path> below(const fs::path& base, const fs::path& path) {
  // Whole parts are compared, so "/a/bc" is not below "/a/b". With base "/a/b/" the path
  // "/a/b/c/d" gives "c/d", and "/a/b" itself gives an empty path, not none.
  auto part = path.begin();
  for (const auto& base_part : base) {
    if (base_part.empty()) continue;  // a trailing separator
    if (part == path.end() || *part != base_part) return std::nullopt;
    ++part;
  }
  fs::path rest;
  for (; part != path.end(); ++part) rest /= *part;
  return rest;
}

// The message for one changed path, if it is one worth reporting.
std::optional<Change> change_of(const HandlerData& data, const fs::path& path) {
  if (ignored_name(path) || is_own_write(path)) return std::nullopt;
  if (data.library) {
    if (auto rest = below(*data.library, path)) {
      // A notice for the library folder itself is dropped. This also guarantees the first part
      // that is read next.
      if (rest->empty()) return std::nullopt;
      const std::string& first = rest->begin()->native();
      if (first == "items" || first == "printing" || first == "blobs") return Change();
      // A path inside the library is settled here, even when a linked folder holds it too.
      return std::nullopt;
    }
  }
  // The first link that holds the path is the only one reported, so with nested linked folders the
  // list's order decides.
  for (const auto& [id, folder] : data.links)
    if (below(folder, path)) return Change(id);
  return std::nullopt;
}

// For when it is unknown what changed: the library, if there is one, and each link are reported as
// changed.
void send_everything(const HandlerData& data) {
  if (data.library) data.sender.send(Change());
  for (const auto& link : data.links) data.sender.send(Change(link.first));
}

// A change without a value stands for the library, one with a value for the link of that id. The
// set drops repeats and leaves the ids sorted.
void add_to(FolderChange& batch, std::set<std::string>& links, const Change& change) {
  if (change)
    links.insert(*change);
  else
    batch.library = true;
}

std::unique_ptr<platform::FolderWatcher> start_watcher(const fs::path& folder, HandlerData data) {
  // The handler owns its copy of the data, with a ChangeSender in it, so the channel stays open as
  // long as this watcher lives.
  auto watcher = platform::FolderWatcher::create(
      [data = std::move(data)](const Result<platform::FolderNotice>& event) { on_event(data, event); });
  if (!watcher) {
    logs::target("watch")->warn("no folder watcher: {}", watcher.error());
    return nullptr;
  }
  if (!(*watcher)->watch_recursive(folder)) {
    logs::target("watch")->warn("could not watch a folder");
    return nullptr;
  }
  return std::move(*watcher);
}

// The sender of the change channel; the first call makes the channel and its debounce thread.
Result<ChangeSender> change_sender(shell::App& app, WatchState& watch) {
  // Held to the end of the function, so two callers at once cannot both start a debounce thread.
  auto feed = watch.feed.lock(watcher_busy);
  if (!feed) return fail(feed.error());
  if ((*feed)->stopped) return fail(edition::closing);
  if (!(*feed)->sender) {
    auto made = std::make_shared<ChangeChannel>();
    // Made before the thread starts: with no sender counted and an empty queue, the thread would
    // take the channel for closed and end at once. The thread itself gets only the channel, since
    // a sender of its own would keep it from ever closing.
    ChangeSender sender(made);
    try {
      (*feed)->debounce = std::thread([made, &app] {
        debounce_thread(*made, [&app](const FolderChange& change) {
          app.emit("folder-changed", json(change));
        });
      });
    } catch (const std::system_error&) {
      // The feed's sender is still unset here, so the next call tries again.
      return fail("Corvantile could not start watching folders. Restart it to see changes made elsewhere.");
    }
    (*feed)->sender.emplace(sender);
  }
  return ChangeSender(*(*feed)->sender);
}

}  // namespace

void ChangeChannel::send(Change change) {
  {
    std::lock_guard guard(mutex_);
    changes_.push_back(std::move(change));
  }
  ready_.notify_one();
}

std::optional<Change> ChangeChannel::receive(std::optional<Clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  // True also once the last sender is gone, which wakes a receiver that waits without a deadline.
  auto arrived = [this] { return !changes_.empty() || senders_ == 0; };
  if (deadline)
    ready_.wait_until(lock, *deadline, arrived);
  else
    ready_.wait(lock, arrived);
  // Reached at the deadline or when the channel has closed. Queued changes are handed out first,
  // even after the last sender went.
  if (changes_.empty()) return std::nullopt;
  Change change = std::move(changes_.front());
  changes_.pop_front();
  return change;
}

// Lets the receiver tell a closed channel from a passed deadline, as receive returns none for
// both.
bool ChangeChannel::closed() {
  std::lock_guard guard(mutex_);
  return senders_ == 0 && changes_.empty();
}

ChangeSender::ChangeSender(std::shared_ptr<ChangeChannel> channel) : channel_(std::move(channel)) {
  std::lock_guard guard(channel_->mutex_);
  ++channel_->senders_;
}

// Goes through the counting constructor, so a copy counts as one more sender and its destructor
// balances that.
ChangeSender::ChangeSender(const ChangeSender& other) : ChangeSender(other.channel_) {}

ChangeSender::~ChangeSender() {
  {
    // The count changes under the mutex, so a receiver cannot check it, miss the change and then
    // sleep through the notice.
    std::lock_guard guard(channel_->mutex_);
    --channel_->senders_;
  }
  channel_->ready_.notify_all();
}

void to_json(json& out, const FolderChange& change) {
  out = json::object();
  out["library"] = change.library;
  out["links"] = change.links;
}

// If the table cannot be locked the write goes unnoted, and the worst result is a reload for the
// program's own change.
void note_own_write(const fs::path& path) {
  auto table = own_writes().lock("own writes are unavailable");
  if (!table) return;
  auto& writes = **table;
  auto now = Clock::now();
  // The first pruning comes at 64 entries. If 50 are still fresh, the next waits for 100; if 10
  // are, max(64, 20) keeps it at 64.
  if (writes.noted.size() >= writes.prune_at) {
    std::erase_if(writes.noted, [&](const auto& entry) { return now - entry.second >= own_write_span; });
    writes.prune_at = std::max(OwnWrites::fewest_before_pruning, 2 * writes.noted.size());
  }
  writes.noted[path] = now;
}

bool is_own_write(const fs::path& path) {
  auto table = own_writes().lock("own writes are unavailable");
  if (!table) return false;
  const auto& noted = (*table)->noted;
  auto found = noted.find(path);
  // The age is tested here as well, because expired entries stay until a pruning. The entry is
  // left in place, since one write can bring several notices.
  return found != noted.end() && Clock::now() - found->second < own_write_span;
}

LinkedFolders collect_watch_folders(const std::map<std::string, std::string>& links) {
  LinkedFolders folders;
  for (const auto& [id, folder] : links) {
    std::error_code error;
    // The error code keeps an unreadable folder from throwing. Such a link, or one whose folder is
    // missing, is left out until the folders are collected again.
    if (fs::is_directory(folder, error)) folders.emplace_back(id, folder);
  }
  return folders;
}

void on_event(const HandlerData& data, const Result<platform::FolderNotice>& event) {
  // A failed notice or a request to rescan names no reliable paths, so everything is reported.
  if (!event || event->rescan) {
    send_everything(data);
    return;
  }
  for (const auto& path : event->paths)
    if (auto change = change_of(data, path)) data.sender.send(std::move(*change));
}

void debounce_thread(ChangeChannel& channel, const std::function<void(const FolderChange&)>& emit) {
  while (auto first = channel.receive()) {
    FolderChange batch;
    std::set<std::string> links;
    add_to(batch, links, *first);
    // Fixed once per batch and not moved by later changes: with changes at 0, 500 and 1000 ms, the
    // first two go out together at 900 ms and the third opens a new batch.
    auto deadline = Clock::now() + batch_span;
    while (auto next = channel.receive(deadline)) add_to(batch, links, *next);
    // At shutdown the batch in hand is dropped, so nothing is emitted while the app closes.
    if (channel.closed()) return;
    batch.links.assign(links.begin(), links.end());
    emit(batch);
  }
}

ChangeFeed::~ChangeFeed() {
  // Must come before the join, or the thread would wait on. Watchers hold senders too, so they
  // have to be gone for the join to end.
  sender.reset();
  if (debounce.joinable()) debounce.join();
}

// The feed is marked stopped before the watchers are taken, so a rebuild under way installs none
// after them.
void stop(WatchState& state) {
  std::thread debounce;
  if (auto feed = state.feed.lock(watcher_busy)) {
    (*feed)->stopped = true;
    (*feed)->sender.reset();
    // Taken out under the lock but joined after it is released, so others can take the feed in the
    // meantime.
    debounce = std::move((*feed)->debounce);
  }
  stop_all(state);
  // Joined only after stop_all, which destroys the watchers and with them the last senders they
  // hold.
  if (debounce.joinable()) debounce.join();
}

void stop_all(WatchState& state) {
  // Declared before the lock so that it is destroyed after it: the watchers end with the lock
  // already released.
  std::vector<std::unique_ptr<platform::FolderWatcher>> stopped;
  auto watchers = state.watchers.lock(watcher_busy);
  if (!watchers) return;
  stopped.swap(**watchers);
}

Status watch_folders(shell::App& app, library::LibraryState& state, WatchState& watch, const StartWatcher& start) {
  auto library_folder = library::root(state);
  LinkedFolders links;
  {
    // The block frees the settings before the watchers are started, which may take a while.
    auto settings = state.settings.lock(settings_busy);
    if (!settings) return fail(settings.error());
    links = collect_watch_folders((*settings)->links);
  }
  auto sender = change_sender(app, watch);
  if (!sender) return fail(sender.error());
  HandlerData data{*sender, library_folder ? std::optional(*library_folder) : std::nullopt, links};
  std::vector<std::unique_ptr<platform::FolderWatcher>> started;
  std::vector<fs::path> folders;
  for (const auto& link : links) folders.push_back(link.second);
  if (data.library) folders.push_back(*data.library);
  // A folder that cannot be watched is passed over, and the others are still watched.
  for (const auto& folder : folders)
    if (auto watcher = start(folder, data)) started.push_back(std::move(watcher));
  // Installed under the feed's lock: a stop that came meanwhile has already taken the watchers, and
  // the ones started here go when this returns.
  auto feed = watch.feed.lock(watcher_busy);
  if (!feed) return fail(feed.error());
  if ((*feed)->stopped) return fail(edition::closing);
  auto watchers = watch.watchers.lock(watcher_busy);
  if (!watchers) return fail(watchers.error());
  // The old watchers run until this swap, so no gap opens between the sets. They end up in
  // `started`, declared before both locks, and are destroyed once those are released.
  started.swap(**watchers);
  return done();
}

Status folders_watch(shell::App& app, library::LibraryState& state, WatchState& watch) {
  return watch_folders(app, state, watch, start_watcher);
}

}  // namespace watch
