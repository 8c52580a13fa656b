/*
 * Runs lib::setup once on an app without a window or a tray, and checks the order of its calls,
 * the states it registers and the warning it logs. The XDG folders and the log sink have to be in
 * place before setup runs: the folders lead it away from the user's own, and the sink holds only
 * what is logged after it was added.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <cstdlib>
#include <filesystem>

#include "handoff.h"
#include "lib/run.h"
#include "library.h"
#include "log.h"
#include "sources.h"
#include "test_app.h"
#include "watch.h"

namespace fs = std::filesystem;

namespace {

class TraylessApp : public TestApp {
 public:
  std::vector<std::string> calls;
  shell::WindowGeometry* window(std::string_view) override {
    calls.push_back("window");
    return nullptr;
  }
  Status build_tray(shell::TrayIconSpec) override {
    calls.push_back("build_tray");
    return fail("the session has no tray");
  }
};

// Records what a log target is handed.
std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> listen(std::string_view target) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // Logger name, level and text, with no time, so lines can be compared whole.
  sink->set_pattern("%n %l %v");
  logs::target(target)->sinks().push_back(sink);
  return sink;
}

TEST(Setup, RegistersTheFourStatesFitsFirstAndWarnsOfAMissingTray) {
  fs::path home = fs::temp_directory_path() / ("corvantile-setup-" + std::to_string(::getpid()));
  fs::create_directories(home);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  auto log = listen("");
  TraylessApp app;
  lib::setup(app);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"window", "build_tray"}));
  EXPECT_NE(app.states().get<library::LibraryState>(), nullptr);
  EXPECT_NE(app.states().get<watch::WatchState>(), nullptr);
  EXPECT_NE(app.states().get<sources::Granted>(), nullptr);
  EXPECT_NE(app.states().get<handoff::HandoffState>(), nullptr);
  // Compares everything the sink holds, so the null window must not add a line of its own here.
  EXPECT_EQ(
      log->last_formatted(),
      (std::vector<std::string>{"corvantile_lib warning tray icon: the session has no tray\n"}));
  fs::remove_all(home);
}

}  // namespace
