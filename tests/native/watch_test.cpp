/*
 * Follows a change from a folder notice, through the messages it puts on a change channel, to the
 * single folder change the debounce thread emits, and then checks how watchers are placed, started
 * and stopped. The handler tests use made-up paths and drain the channel directly. The later tests
 * use scratch folders and real watchers. These run callbacks on other threads, so promises,
 * condition variables and joins fix the order of steps.
 */
#include "watch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

#include "edition.h"
#include "library.h"
#include "links.h"
#include "scratch_folder.h"
#include "test_app.h"

namespace fs = std::filesystem;
using Notice = platform::FolderNotice;

namespace {

// Two links are nested on purpose: ln-b lies inside ln-a, so a path below both shows which one is
// reported. The channel must stay declared before data, because the sender in data is built from
// it.
struct Handler {
  std::shared_ptr<watch::ChangeChannel> channel = std::make_shared<watch::ChangeChannel>();
  watch::HandlerData data{watch::ChangeSender(channel), fs::path("/lib"),
                          {{"ln-a", "/links/a"}, {"ln-b", "/links/a/inner"}, {"ln-c", "/links/c"}}};

  // The messages one notice gives, in order.
  std::vector<watch::Change> changes_of(const Result<Notice>& event) {
    watch::on_event(data, event);
    // The deadline is the present moment, so the loop takes what is already queued and stops on an
    // empty channel instead of waiting. Draining it here lets one Handler serve many cases without
    // messages leaking into the next.
    std::vector<watch::Change> changes;
    while (auto change = channel->receive(std::chrono::steady_clock::now())) changes.push_back(*change);
    return changes;
  }
};

// The false says that no changes were lost; the lost-changes case below passes true and no paths.
Notice changed(std::vector<fs::path> paths) { return Notice{Notice::Kind::changed, std::move(paths), false}; }

// An empty Change stands for the library and a string for a link's id. Within the library, items,
// printing and blobs count, while changes, thumbs, a file at the top and the folder itself do not.
// A path is matched by whole parts, so /links/ab is not inside /links/a. The temporary-file rule
// is narrow: ~notes.tmp is dropped, but ~notes.TMP and a bare ~ are reported.
TEST(FolderWatch, NoticesBecomeMessagesForTheLibraryOrTheFirstLinkThatHoldsThePath) {
  Handler handler;
  using Changes = std::vector<watch::Change>;
  struct Case {
    fs::path path;
    Changes expected;
  } cases[] = {
      {"/lib/items/a.json", {watch::Change()}},
      {"/lib/printing/x/y.json", {watch::Change()}},
      {"/lib/blobs/abc.stl", {watch::Change()}},
      {"/lib/changes/dev/1.json", {}},
      {"/lib/thumbs/a.png", {}},
      {"/lib/corvantile.json", {}},
      {"/lib", {}},
      {"/links/a/model.stl", {"ln-a"}},
      {"/links/a/inner/model.stl", {"ln-a"}},
      {"/links/ab/model.stl", {}},
      {"/links/c/x/model.stl", {"ln-c"}},
      {"/links/c/model.stl.crdownload", {}},
      {"/links/c/THUMBS.DB", {}},
      {"/links/c/Desktop.ini", {}},
      {"/links/c/~notes.TMP", {"ln-c"}},
      {"/links/c/~notes.tmp", {}},
      {"/links/c/.~lock.stl#", {}},
      {"/links/c/model.partial", {}},
      {"/links/c/~", {"ln-c"}},
      {"/elsewhere/model.stl", {}},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(handler.changes_of(changed({path})), expected) << path;
}

TEST(FolderWatch, AnErrorOrLostChangesReportEverythingTheHandlerKnows) {
  Handler handler;
  // The library comes first, then the links in order of id. Nested ln-b is listed here too, unlike
  // for a single path, where ln-a alone answers.
  std::vector<watch::Change> everything{watch::Change(), "ln-a", "ln-b", "ln-c"};
  EXPECT_EQ(handler.changes_of(fail("the watcher failed")), everything);
  EXPECT_EQ(handler.changes_of(Notice{Notice::Kind::changed, {}, true}), everything);
}

TEST(FolderWatch, OwnWritesAreIgnored) {
  Handler handler;
  // The note is made without the handler, so it is state shared by the whole process. The second
  // file shows that it silences the noted path and not its folder.
  watch::note_own_write("/lib/items/own.json");
  EXPECT_TRUE(handler.changes_of(changed({"/lib/items/own.json"})).empty());
  EXPECT_EQ(handler.changes_of(changed({"/lib/items/other.json"})).size(), 1u);
}

// Five messages, with ln-b sent twice and the library last, must merge into one change. Byte order
// puts ln-B first, because B is 0x42 and a is 0x61.
TEST(FolderWatch, ABurstBecomesOneChangeWithItsLinksInByteOrder) {
  auto channel = std::make_shared<watch::ChangeChannel>();
  std::mutex mutex;
  std::condition_variable emitted;
  std::vector<watch::FolderChange> changes;
  // Held in an optional so that the test can destroy the sender before the end of the scope and
  // thereby close the channel.
  std::optional<watch::ChangeSender> sender(std::in_place, channel);
  std::jthread debounce([&] {
    watch::debounce_thread(*channel, [&](const watch::FolderChange& change) {
      // This callback runs on the debounce thread while the test waits on its own, so changes is
      // touched under the mutex.
      std::lock_guard guard(mutex);
      changes.push_back(change);
      emitted.notify_all();
    });
  });
  for (const char* link : {"ln-b", "ln-a", "ln-b", "ln-B"}) sender->send(std::string(link));
  sender->send(std::nullopt);
  {
    std::unique_lock lock(mutex);
    // The predicate also covers a change that was emitted before the wait began; a bare wait would
    // miss that notification.
    emitted.wait(lock, [&] { return !changes.empty(); });
  }
  // The sender has to go before the join: the debounce thread ends when the channel closes, and
  // with a live sender the join would not return.
  sender.reset();
  debounce.join();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(json(changes[0]).dump(), R"({"library":true,"links":["ln-B","ln-a","ln-b"]})");
}

// The three links point to a folder, to nothing and to a plain file. Only the folder is watched,
// yet all three get a place, and "exists" is false for the file as well, since a link needs a
// folder.
TEST(FolderWatch, LinkedFoldersAreAllPlacedButWatchedOnlyWhenTheyExist) {
  fs::path folder = fresh_folder("watch-links");
  fs::create_directories(folder / "here");
  std::ofstream(folder / "file") << "x";
  std::map<std::string, std::string> links{
      {"ln-1", (folder / "here").native()}, {"ln-2", (folder / "gone").native()}, {"ln-3", (folder / "file").native()}};
  EXPECT_EQ(watch::collect_watch_folders(links), (watch::LinkedFolders{{"ln-1", folder / "here"}}));
  std::vector<std::string> places;
  for (const auto& place : links::collect_places(links)) places.push_back(json(place).dump());
  EXPECT_EQ(places, (std::vector<std::string>{
                        R"({"id":"ln-1","path":")" + (folder / "here").native() + R"(","exists":true})",
                        R"({"id":"ln-2","path":")" + (folder / "gone").native() + R"(","exists":false})",
                        R"({"id":"ln-3","path":")" + (folder / "file").native() + R"(","exists":false})",
                    }));
  fs::remove_all(folder);
}

// A rebuild under way when the window closes: the stop has come and waits for the debounce thread
// when the rebuild's watchers are ready. Kept, they would hold the change channel open and the
// stop would wait for good; the rebuild keeps none and says the program is closing.
TEST(FolderWatch, ARebuildUnderWayWhenTheStopComesKeepsNoneOfItsWatchers) {
  fs::path folder = fresh_folder("watch-stop");
  TestApp app;
  library::LoadedSettings loaded{fail("no settings file in this test"), {}, false};
  loaded.settings.library_folder = folder.native();
  library::LibraryState state(std::move(loaded));
  watch::WatchState watch;
  // starting reports that the rebuild has reached the making of its watcher; go holds it there
  // until the stop is known to have come.
  std::promise<void> starting;
  std::promise<void> go;
  Status rebuilt = done();
  std::thread rebuild([&, proceed = go.get_future()] {
    rebuilt = watch::watch_folders(app, state, watch, [&](const fs::path& watched, watch::HandlerData data) {
      // A promise can be set once, so this relies on one call of the function: the library folder
      // is the single folder to watch here.
      starting.set_value();
      proceed.wait();
      auto watcher = platform::FolderWatcher::create([data](const Result<Notice>& event) { watch::on_event(data, event); });
      EXPECT_TRUE(watcher && (*watcher)->watch_recursive(watched));
      return watcher ? std::move(*watcher) : nullptr;
    });
  });
  starting.get_future().wait();
  // The stop blocks until the debounce thread can end, so it needs a thread of its own while the
  // test releases the rebuild.
  std::thread stop([&] { watch::stop(watch); });
  auto stopped = [&] {
    auto feed = watch.feed.lock(watch::watcher_busy);
    return (*feed)->stopped;
  };
  while (!stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Releasing the rebuild before the feed is marked stopped would let it finish as an ordinary
  // rebuild, and the race under test would not occur.
  go.set_value();
  rebuild.join();

  // rebuilt is written by the rebuild thread and read after its join. A rebuild that succeeded
  // would give an empty text here and fail the comparison.
  EXPECT_EQ(rebuilt ? "" : rebuilt.error(), edition::closing);
  {
    auto kept = watch.watchers.lock(watch::watcher_busy);
    EXPECT_TRUE((*kept)->empty());
  }
  watch::stop_all(watch);  // lets the stop end should a watcher have been kept
  stop.join();
  fs::remove_all(folder);
}

// Paths reported by an inotify watcher of one folder, gathered until a path shows up.
struct Reported {
  // Guards paths, which the watcher's callback fills while the test reads.
  std::mutex mutex;
  std::condition_variable seen;
  std::vector<fs::path> paths;
  std::unique_ptr<platform::FolderWatcher> watcher;

  explicit Reported(const fs::path& folder) {
    // The callback keeps a pointer to this object, so a Reported must stay where it was built for
    // as long as its watcher lives.
    auto made = platform::FolderWatcher::create([this](const Result<Notice>& event) {
      if (!event) return;
      std::lock_guard guard(mutex);
      paths.insert(paths.end(), event->paths.begin(), event->paths.end());
      seen.notify_all();
    });
    EXPECT_TRUE(made);
    watcher = std::move(*made);
    EXPECT_TRUE(watcher->watch_recursive(folder));
  }
  // The callback uses the mutex, the condition and the paths, so the watcher goes before them.
  ~Reported() { watcher.reset(); }

  // The caller must hold the mutex; wait_for does so through its lock.
  bool holds(const fs::path& path) { return std::find(paths.begin(), paths.end(), path) != paths.end(); }
  // Waits without a time limit, so it suits paths that are certain to be reported.
  void wait_for(const fs::path& path) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return holds(path); });
  }
};

// The inotify watcher reports changes in folders made after it started.
TEST(FolderWatcher, WatchesFoldersCreatedBelowItsFolder) {
  fs::path folder = fresh_folder("watcher");
  Reported reported(folder);
  // Both levels are made in one call, so deeper may exist before the watcher has reacted to new.
  // The file written later is reported only if the watcher covers deeper all the same.
  fs::create_directories(folder / "new" / "deeper");
  reported.wait_for(folder / "new");
  std::ofstream(folder / "new" / "deeper" / "late.json") << "{}";
  reported.wait_for(folder / "new" / "deeper" / "late.json");
}

// Opening a file for writing and closing it unchanged, as `touch` does, only changes its times.
TEST(FolderWatcher, ATouchOrAModeChangeIsNoChange) {
  fs::path folder = fresh_folder("watcher-touch");
  // Written before the watcher starts, so that its creation is not among the reported paths.
  std::ofstream(folder / "model.stl") << "solid";
  Reported reported(folder);
  int file = ::open((folder / "model.stl").c_str(), O_WRONLY);
  ASSERT_GE(file, 0);
  ::futimens(file, nullptr);
  ::close(file);
  fs::permissions(folder / "model.stl", fs::perms::owner_read);
  // Serves as a marker: inotify delivers events in order, so once this file is reported, a notice
  // about the earlier touch or mode change would already have arrived.
  std::ofstream(folder / "after.json") << "{}";
  reported.wait_for(folder / "after.json");
  std::lock_guard guard(reported.mutex);
  EXPECT_FALSE(reported.holds(folder / "model.stl"));
}

}  // namespace
