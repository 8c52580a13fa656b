/*
 * Checks how the main window is fitted to a monitor's work area. The first test covers the plan
 * alone, which turns two rectangles and a minimum size into keep, place or maximize. The others
 * run the whole fit against a fake window that records its calls, so they also fix the order:
 * monitors, position and sizes are read first, then the size is set, then the position.
 */
#include "window_fit.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <string>
#include <vector>

#include "log.h"
#include "test_app.h"

namespace {

using shell::Rect;
using window_fit::FitDecision;
using window_fit::Keep;
using window_fit::Maximize;
using window_fit::Place;

// A window already inside the area is kept even when the area is below the minimum. Otherwise an
// area below the minimum in either direction maximizes, and any other area gets the window, cut to
// the area's size and centred.
TEST(WindowFit, PlanKeepsPlacesOrMaximizes) {
  struct Case {
    const char* what;
    Rect outer, area;
    double scale;
    FitDecision decision;
  };
  // Centring an 800 by 600 window in 1920 by 1040 gives (1920 - 800) / 2 = 560 and (1040 - 600) /
  // 2 = 220; with a width of 1921 the half of 1121 rounds down to 560. The area's own origin is
  // added, so on the left monitor x is -1920 + 560 = -1360. In the last case x plus width exceeds
  // 32 bits, and the window must still count as outside.
  const Case cases[] = {
      {"inside stays", {100, 50, 800, 600}, {0, 0, 1920, 1040}, 1, Keep{}},
      {"inside a too small area stays", {0, 0, 500, 400}, {0, 0, 800, 600}, 1, Keep{}},
      {"too big shrinks to the area",
       {100, 50, 1300, 900},
       {0, 0, 1280, 720},
       1,
       Place{{0, 0, 1280, 720}}},
      {"outside moves to the centre",
       {-20, 10, 800, 600},
       {0, 0, 1920, 1040},
       1,
       Place{{560, 220, 800, 600}}},
      {"odd remainder rounds down",
       {-1, 0, 800, 600},
       {0, 0, 1921, 1040},
       1,
       Place{{560, 220, 800, 600}}},
      {"area lower than the minimum", {10, 10, 1300, 900}, {0, 0, 1024, 600}, 1, Maximize{}},
      {"minimum at scale 1.25 is 1125 by 800",
       {0, 0, 2000, 1000},
       {0, 0, 1125, 800},
       1.25,
       Place{{0, 0, 1125, 800}}},
      {"one pixel short at scale 1.25", {0, 0, 2000, 1000}, {0, 0, 1124, 800}, 1.25, Maximize{}},
      {"minimum at scale 1.1 is 991 wide", {0, 0, 2000, 1000}, {0, 0, 990, 800}, 1.1, Maximize{}},
      {"second monitor on the left, inside",
       {-1800, 100, 800, 600},
       {-1920, 0, 1920, 1080},
       1,
       Keep{}},
      {"second monitor on the left, past its edge",
       {-1930, 100, 800, 600},
       {-1920, 0, 1920, 1080},
       1,
       Place{{-1360, 240, 800, 600}}},
      {"sums do not overflow",
       {2147483000, 0, 4000000000u, 10},
       {0, 0, 1920, 1080},
       1,
       Place{{0, 535, 1920, 10}}},
  };
  for (const auto& c : cases) {
    auto minimum = window_fit::minimum_size(c.scale);
    EXPECT_EQ(window_fit::plan_fit(c.outer, c.area, minimum.width, minimum.height), c.decision)
        << c.what;
  }
  // The figures match 900 by 640 times the scale, rounded up. As a double, 900 * 1.1 lies just
  // above 990 and becomes 991, while 640 * 1.1 comes out as exactly 704.
  EXPECT_EQ(window_fit::minimum_size(1.1).width, 991u);
  EXPECT_EQ(window_fit::minimum_size(1.1).height, 704u);
  // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these two
  // must be caught first: NaN gives 0 and a huge scale gives the largest 32-bit value.
  EXPECT_EQ(window_fit::minimum_size(std::nan("")).width, 0u);
  EXPECT_EQ(window_fit::minimum_size(1e300).width, 4294967295u);
}

// A window whose calls are recorded and whose answers and failures the test sets.
class FakeWindow : public shell::WindowGeometry {
 public:
  // Both start empty, which is a successful answer that there is no monitor, not a failure.
  std::optional<shell::Monitor> current, primary;
  shell::Position position;
  shell::Size outer, inner;
  // Compared as a prefix, so "set_inner_size" also matches the recorded call with its numbers.
  // Empty means that no call fails.
  std::string failing;  // the call that fails
  std::vector<std::string> calls;

  Result<std::optional<shell::Monitor>> current_monitor() override {
    return answer("current_monitor", current);
  }
  Result<std::optional<shell::Monitor>> primary_monitor() override {
    return answer("primary_monitor", primary);
  }
  Result<shell::Position> outer_position() override { return answer("outer_position", position); }
  Result<shell::Size> outer_size() override { return answer("outer_size", outer); }
  Result<shell::Size> inner_size() override { return answer("inner_size", inner); }
  Status set_inner_size(shell::Size size) override {
    return answer(
        "set_inner_size " + std::to_string(size.width) + "x" + std::to_string(size.height), Done{});
  }
  Status set_outer_position(shell::Position at) override {
    return answer("set_outer_position " + std::to_string(at.x) + "," + std::to_string(at.y),
                  Done{});
  }
  Status maximize() override { return answer("maximize", Done{}); }

 private:
  template <typename T>
  Result<T> answer(std::string call, T value) {
    // Recorded before the failure is decided, so a failing call still appears in calls and counts
    // there.
    calls.push_back(call);
    if (!failing.empty() && call.starts_with(failing)) return fail("the window is gone");
    return value;
  }
};

class FittedApp : public TestApp {
 public:
  FakeWindow main;
  bool has_window = true;
  // The pointer leads into this app, so it is valid only while the app lives. Null stands for a
  // missing window as well as for another label.
  shell::WindowGeometry* window(std::string_view label) override {
    return has_window && label == "main" ? &main : nullptr;
  }
};

// Larger than the minimum at scale 1 but smaller than the 1300 by 900 windows below, so fitting
// them means shrinking and not maximizing.
const shell::Monitor small_screen{{0, 0, 1280, 720}, 1};

TEST(WindowFit, PlacingSetsTheInnerSizeLessTheFrameThenThePosition) {
  FittedApp app;
  app.main.current = small_screen;
  app.main.position = {100, 50};
  app.main.outer = {1300, 900};
  // The plan speaks of the outer size but the window takes an inner one, so the frame is
  // subtracted: 1280 - 20 = 1260 and 720 - 80 = 640.
  app.main.inner = {1280, 820};  // a frame of 20 by 80
  window_fit::fit_main_window(app);
  EXPECT_EQ(app.main.calls,
            (std::vector<std::string>{"current_monitor", "primary_monitor", "outer_position",
                                      "outer_size", "inner_size", "set_inner_size 1260x640",
                                      "set_outer_position 0,0"}));
}

TEST(WindowFit, WithoutAFrameTheInnerSizeIsThePlacedSize) {
  FittedApp app;
  app.main.primary = small_screen;  // no current monitor: the primary one serves
  app.main.outer = app.main.inner = {1300, 900};
  window_fit::fit_main_window(app);
  // Five queries come first, so index 5 is the first call that alters the window.
  EXPECT_EQ(app.main.calls.at(5), "set_inner_size 1280x720");
}

// The expected count includes the failing call itself. For set_inner_size that is 6, which shows
// that the position is left alone when the size could not be set.
TEST(WindowFit, AFailureEndsTheFitAndNothingLaterRuns) {
  struct Case {
    const char* failing;
    std::size_t calls;
  };
  auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // Logger name, level and text, without a time, so that the line can be compared in full.
  records->set_pattern("%n %l %v");
  // The sink joins the logger the fit writes to and stays there after this test; the shared
  // pointer keeps it alive.
  logs::target("window_fit")->sinks().push_back(records);
  for (const Case c :
       {Case{"current_monitor", 1}, Case{"primary_monitor", 2}, Case{"outer_position", 3},
        Case{"outer_size", 4}, Case{"inner_size", 5}, Case{"set_inner_size", 6}}) {
    FittedApp app;
    app.main.current = small_screen;
    app.main.outer = app.main.inner = {1300, 900};
    app.main.failing = c.failing;
    window_fit::fit_main_window(app);
    EXPECT_EQ(app.main.calls.size(), c.calls) << c.failing;
    EXPECT_EQ(records->last_formatted(1),
              (std::vector<std::string>{
                  "corvantile_lib::window_fit warning fitting the window to the screen: "
                  "the window is gone\n"}))
        << c.failing;
  }
}

// Without a window the fit has nothing to call and must simply return. Without a monitor it stops
// after asking for both, before it reads a position or size.
TEST(WindowFit, NoWindowOrNoMonitorEndsTheFitQuietly) {
  FittedApp without_window;
  without_window.has_window = false;
  window_fit::fit_main_window(without_window);
  FittedApp without_monitor;
  without_monitor.main.outer = {1300, 900};
  window_fit::fit_main_window(without_monitor);
  EXPECT_EQ(without_monitor.main.calls,
            (std::vector<std::string>{"current_monitor", "primary_monitor"}));
}

// The width of 1024 would do, but the height of 600 is below 640, and one short side is enough to
// maximize.
TEST(WindowFit, ASmallWorkAreaMaximizes) {
  FittedApp app;
  app.main.current = shell::Monitor{{0, 0, 1024, 600}, 1};
  app.main.outer = {1300, 900};
  window_fit::fit_main_window(app);
  EXPECT_EQ(app.main.calls.back(), "maximize");
}

}  // namespace
