#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include "handoff.h"
#include "scoped_variable.h"
#include "scratch_folder.h"
#include "test_app.h"

namespace {

TEST(HandoffWatcher, SleepsThreeSecondsBeforeEveryPassUntilTheStop) {
  TestApp app;
  std::vector<std::string> steps;
  auto sleep = [&](std::chrono::milliseconds interval) {
    // Three sleeps and three passes make six steps, so the fourth sleep answers false. That answer
    // is the loop's only word of the stop, and no pass may follow it.
    if (steps.size() == 6) return false;
    steps.push_back("sleep " + std::to_string(interval.count()));
    return true;
  };
  auto pass = [&](shell::App& seen) {
    EXPECT_EQ(&seen, &app);
    steps.push_back("pass");
  };
  handoff::watch_loop(app, sleep, pass);
  EXPECT_EQ(steps, (std::vector<std::string>{"sleep 3000", "pass", "sleep 3000", "pass",
                                             "sleep 3000", "pass"}));
}

TEST(HandoffWatcher, RunsOnAThreadOfItsOwn) {
  TestApp app;
  std::thread::id made_on;
  handoff::spawn_watcher(app, [&](std::function<void()>) {
    made_on = std::this_thread::get_id();
    // The loop's body is dropped and an empty thread handed back, so nothing is watched. What
    // counts is that the maker is called on the caller's own thread, before spawn_watcher returns.
    return std::thread([] {});
  });
  EXPECT_EQ(made_on, std::this_thread::get_id());
}

// The real watcher sleeps its three seconds; the stop ends that sleep and joins the thread.
TEST(HandoffWatcher, StopsAtOnceWhenToldAndIsJoined) {
  TestApp app;
  std::atomic<bool> ended = false;
  handoff::spawn_watcher(app, [&](std::function<void()> body) {
    // The flag is set only after the body has returned, so finding it true right after
    // stop_watcher shows that the stop waited for the thread to end.
    return std::thread([&ended, body = std::move(body)] {
      body();
      ended = true;
    });
  });
  auto asked = std::chrono::steady_clock::now();
  handoff::stop_watcher(app);
  EXPECT_TRUE(ended) << "the watcher was not joined";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, handoff::watch_interval) << "the stop waited out the sleep";
}

TEST(HandoffWatcherDeathTest, TheProgramStopsWhenTheThreadCannotBeMade) {
  TestApp app;
  auto refuse = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  // The death test runs the statement in a child process, which must exit with code 101 and write
  // the message to its standard error.
  EXPECT_EXIT(handoff::spawn_watcher(app, refuse), ::testing::ExitedWithCode(101),
              "unable to create the hand-off watcher thread: ");
}

class RecordingApp : public TestApp {
 public:
  void emit(std::string_view event, const json& payload) override {
    // Name and payload become one string, so a test can compare both, and the order of events, in
    // a single vector.
    events.push_back(std::string(event) + " " + payload.dump());
  }
  std::vector<std::string> events;
};

// A pass over a live record (its folder, and PrusaSlicer's last export folder) and an expired one.
TEST(HandoffWatcher, APassDropsExpiredRecordsAndAnnouncesEachNewExportOnce) {
  namespace fs = std::filesystem;
  fs::path root = fresh_test_folder("watch-");
  ScopedVariable home("HOME", root.c_str());
  ScopedVariable config("XDG_CONFIG_HOME", (root / "config").c_str());
  ScopedVariable data("XDG_DATA_HOME", (root / "data").c_str());
  RecordingApp app;
  app.states().manage<handoff::HandoffState>();
  const std::uint64_t now = 1'700'000'000'000;
  fs::path handoffs = *handoff::folder(app.paths());
  ASSERT_TRUE(handoff::write_record(handoffs, {"live", "Benchy.stl", "OrcaSlicer", now - 60'000, (root / "own").native(), {}}));
  // The age is exactly the record's life, so this pins the boundary: a record that has just
  // reached it is already expired.
  ASSERT_TRUE(handoff::write_record(handoffs, {"old", "Gear.stl", "OrcaSlicer", now - handoff::record_life_ms, (root / "own").native(), {}}));
  file_modified_at(root / "own/Benchy.gcode", now - 30'000);
  // This file is as new as Benchy.gcode and lies in the same watched folder, but only the expired
  // record is named Gear, so it must bring no event.
  file_modified_at(root / "own/Gear.gcode", now - 30'000);
  file_modified_at(root / "exports/Benchy-2.gcode", now - 20'000);
  fs::create_directories(root / "config/PrusaSlicer");
  write_text(root / "config/PrusaSlicer/PrusaSlicer.ini", "last_output_path = " + (root / "exports").native() + "\n");

  handoff::watch_pass_at(app, now);
  // The second pass finds the same files with the same times and must add no event to the two of
  // the first.
  handoff::watch_pass_at(app, now + 3000);
  EXPECT_EQ(app.events, (std::vector<std::string>{
                            R"(slicer-export {"token":"ho-1","itemId":"live","fileName":"Benchy.gcode","slicer":"OrcaSlicer"})",
                            R"(slicer-export {"token":"ho-2","itemId":"live","fileName":"Benchy-2.gcode","slicer":"OrcaSlicer"})"}));
  EXPECT_EQ(names_in(handoffs), std::vector<std::string>{"live.json"});
  // Taken, the export is not offered again until it is written again.
  ASSERT_TRUE(handoff::take(app.paths(), *app.states().get<handoff::HandoffState>(), "ho-1"));
  handoff::watch_pass_at(app, now + 6000);
  EXPECT_EQ(app.events.size(), 2u);
  // The time moves from 30 to 10 seconds before now, which makes the file a new export: it is
  // announced again, under a fresh token.
  file_modified_at(root / "own/Benchy.gcode", now - 10'000);
  handoff::watch_pass_at(app, now + 9000);
  ASSERT_EQ(app.events.size(), 3u);
  EXPECT_TRUE(app.events.back().starts_with(R"(slicer-export {"token":"ho-3","itemId":"live","fileName":"Benchy.gcode")"));
  fs::remove_all(root);
}

}  // namespace
