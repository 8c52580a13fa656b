// Building and running the desktop application: the shell's side of start-up.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context/context.h"
#include "lib/call.h"
#include "shell/app.h"
#include "shell/page_background.h"
#include "shell/scheme.h"

namespace shell {

// A window event the program reacts to: a finished drop of files (other events are the shell's).
struct DropEvent {
  std::vector<std::filesystem::path> paths;
  double x = 0, y = 0;
};

// The program's callbacks, installed before the application is built.
struct Handlers {
  std::function<void(App&)> setup;  // once, when the loop starts, before any other event
  std::function<void(App&, const DropEvent&)> on_drop;
  std::function<bool(App&, lib::CommandCall, lib::Responder)> invoke;
  std::function<void(App&, SchemeRequest, SchemeResponder)> occt_protocol;
  // Once, when the loop has ended and new calls are refused, before the application is destroyed.
  std::function<void(App&)> on_loop_ended;
  // The page's background as the last run kept it (none: the dark look's), for the window's first
  // frame, and each new one the page shows.
  std::function<std::optional<Rgb>(App&)> stored_background;
  std::function<void(App&, Rgb)> keep_background;
};

// What start-up failed at, for the message on standard error.
struct StartFailure {
  std::string what;
};

// Opens the display, builds the application from the context (a test build first gives it the
// settings its environment names), creates the main window (which starts loading the page), runs
// `setup`, and runs the event loop until the main window is gone. Returns the exit code; throws
// StartFailure when the application cannot be built.
int run_application(context::AppContext& context, Handlers handlers);

}  // namespace shell
