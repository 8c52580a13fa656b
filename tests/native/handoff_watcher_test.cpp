#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include "handoff.h"
#include "test_app.h"

namespace {

TEST(HandoffWatcher, SleepsThreeSecondsBeforeEveryPassUntilTheStop) {
  TestApp app;
  std::vector<std::string> steps;
  auto sleep = [&](std::chrono::milliseconds interval) {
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
    return std::thread([] {});
  });
  EXPECT_EQ(made_on, std::this_thread::get_id());
}

// The real watcher sleeps its three seconds; the stop ends that sleep and joins the thread.
TEST(HandoffWatcher, StopsAtOnceWhenToldAndIsJoined) {
  TestApp app;
  std::atomic<bool> ended = false;
  handoff::spawn_watcher(app, [&](std::function<void()> body) {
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
  EXPECT_EXIT(handoff::spawn_watcher(app, refuse), ::testing::ExitedWithCode(101),
              "unable to create the hand-off watcher thread: ");
}

}  // namespace
