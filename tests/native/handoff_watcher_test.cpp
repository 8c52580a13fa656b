#include <gtest/gtest.h>

#include <system_error>

#include "handoff.h"
#include "test_app.h"

namespace {

struct Stop {};

TEST(HandoffWatcher, SleepsThreeSecondsBeforeEveryPass) {
  TestApp app;
  std::vector<std::string> steps;
  auto sleep = [&](std::chrono::milliseconds interval) {
    if (steps.size() == 6) throw Stop{};
    steps.push_back("sleep " + std::to_string(interval.count()));
  };
  auto pass = [&](shell::App& seen) {
    EXPECT_EQ(&seen, &app);
    steps.push_back("pass");
  };
  EXPECT_THROW(handoff::watch_loop(app, sleep, pass), Stop);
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

TEST(HandoffWatcherDeathTest, TheProgramStopsWhenTheThreadCannotBeMade) {
  TestApp app;
  auto refuse = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_EXIT(handoff::spawn_watcher(app, refuse), ::testing::ExitedWithCode(101),
              "unable to create the hand-off watcher thread: ");
}

}  // namespace
