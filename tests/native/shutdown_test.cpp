// The orderly stop after the window has closed. The task runtime's stop cannot be undone, so each
// test runs its stop in a child process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <thread>

#include "edition.h"
#include "handoff.h"
#include "lib/run.h"
#include "library.h"
#include "library/blobs.h"
#include "library/files.h"
#include "occt.h"
#include "runtime.h"
#include "scratch_folder.h"
#include "test_app.h"
#include "watch.h"

namespace fs = std::filesystem;

namespace {

// In the child: a failed check says what failed and ends it with exit code 1.
void check(bool ok, const char* what) {
  if (ok) return;
  std::cerr << "FAILED: " << what << std::endl;
  std::_Exit(1);
}

class SetUpApp : public TestApp {
 public:
  explicit SetUpApp(const fs::path& home) {
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    lib::setup(*this);
  }
  Status build_tray(shell::TrayIconSpec) override { return done(); }
};

bool holds_temporary_files(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().native().starts_with("~")) return true;
  return false;
}

// A copy of endless bytes under way, the watcher and the debounce thread running: the stop ends
// the copy early without its temporary file, joins both threads and refuses later work.
void stop_while_a_copy_runs() {
  fs::path home = fresh_folder("shutdown-copy");
  SetUpApp app(home);
  auto& state = *app.states().get<library::LibraryState>();
  auto& watch = *app.states().get<watch::WatchState>();
  check(watch::folders_watch(app, state, watch).ok(), "the change feed could not start");

  fs::create_directories(home / "Library");
  library::LibraryPath blobs{home / "Library", "blobs"};
  std::promise<void> copying;
  std::atomic<bool> told = false;
  std::promise<Result<library::ImportedBlob>> imported;
  runtime::spawn_blocking([&] {
    imported.set_value(library::import_blob(
        blobs,
        [&](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
          if (!told.exchange(true)) copying.set_value();
          std::fill(buffer.begin(), buffer.end(), std::uint8_t{'x'});
          return buffer.size();
        },
        "stl"));
  });
  copying.get_future().wait();

  check(lib::shutdown(app, lib::task_time_limit), "a task still ran after the stop");
  auto copy = imported.get_future().get();
  check(!copy && copy.error() == edition::closing, "the endless copy did not end with the closing sentence");
  check(!holds_temporary_files(blobs.full()), "the cut copy left its temporary file");
  auto later_watch = watch::folders_watch(app, state, watch);
  check(!later_watch && later_watch.error() == edition::closing, "a watch was started again after the stop");

  bool refused = false;
  try {
    runtime::spawn([] {});
  } catch (const std::runtime_error&) {
    refused = true;
  }
  check(refused, "the runtime took a task after the stop");
  std::promise<int> status;
  occt::protocol(app, {"corvantile-occt://localhost/occt-import-js.js", "/occt-import-js.js"},
                 [&](shell::SchemeResponse response) { status.set_value(response.status); });
  check(status.get_future().get() == 500, "the STEP scheme did not answer 500 without a thread to read");
  fs::remove_all(home);
  std::exit(0);
}

// A task that ignores the stop is waited for only until the limit; the process then ends at once
// with exit code 0 and leaves the state alone.
void end_without_a_stuck_task() {
  fs::path home = fresh_folder("shutdown-stuck");
  SetUpApp app(home);
  std::promise<void> started;
  runtime::spawn_blocking([&] {
    started.set_value();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  });
  started.get_future().wait();
  lib::on_loop_ended(app, std::chrono::milliseconds(100));
  check(false, "the process went on to destroy the state under a running task");
}

TEST(ShutdownDeathTest, EndsACopyUnderWayJoinsTheWatchersAndRefusesLaterWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stop_while_a_copy_runs(), testing::ExitedWithCode(0), "");
}

TEST(ShutdownDeathTest, EndsTheProcessWithoutWaitingForATaskPastItsTime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(end_without_a_stuck_task(), testing::ExitedWithCode(0), "tasks still ran when their time after the window closed was up");
}

}  // namespace
