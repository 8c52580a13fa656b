/*
 * Prepares the shared state and background work before commands need them, and takes them down
 * again when the loop ends. setup registers the states that the argument readers look up by type;
 * a command asking for an unregistered one is answered with an error. It then starts the hand-off
 * watcher and clears folders from earlier work. shutdown goes the other way: watchers stop first,
 * then the task pools, and temporary folders go last. on_loop_ended decides between a normal
 * return and ending the process at once.
 */
#include <cstdlib>

#include "handoff.h"
#include "lib/run.h"
#include "lib/tray.h"
#include "library.h"
#include "library/leftovers.h"
#include "log.h"
#include "printers.h"
#include "runtime.h"
#include "slicing/work_folders.h"
#include "sources.h"
#include "tools/temp_folders.h"
#include "watch.h"
#include "window_fit.h"

namespace lib {

void setup(shell::App& app) {
  window_fit::fit_main_window(app);
  // manage hands back the stored library state, so the leftovers are removed using the settings
  // just loaded.
  library::remove_leftovers(app.states().manage<library::LibraryState>(library::load_settings(app)));
  app.states().manage<watch::WatchState>();
  app.states().manage<sources::Granted>();
  app.states().manage<handoff::HandoffState>();
  if (auto config = app.paths().config_dir()) printers::use_certificate_file(*config / "printer-certificates.json");
  // Started only after the states above are registered, the hand-off state among them.
  handoff::spawn_watcher(app);
  tools::clean_opened(app.paths());
  tools::clean_unpacked(app.paths());
  slicing::clean_work_folders(app.paths());
  // The tray is optional: when it cannot be built, a warning is logged and start-up goes on.
  if (auto tray = build_tray(app); !tray) logs::target()->warn("tray icon: {}", tray.error());
}

bool shutdown(shell::App& app, std::chrono::milliseconds task_limit) {
  handoff::stop_watcher(app);
  // The state is missing when setup did not get as far as registering it, so there may be nothing
  // to stop.
  if (auto* watch = app.states().get<watch::WatchState>()) watch::stop(*watch);
  // Returning here leaves the temporary folders in place, since tasks that outlasted the limit may
  // still be using them.
  if (!runtime::shut_down(task_limit)) return false;
  if (auto* folders = app.states().get<tools::RunFolders>()) folders->remove_all();
  return true;
}

void on_loop_ended(shell::App& app, std::chrono::milliseconds task_limit) {
  if (shutdown(app, task_limit)) return;
  logs::target()->warn("tasks still ran when their time after the window closed was up; Corvantile ends without them");
  // _Exit skips static destructors and atexit handlers, which could otherwise destroy objects that
  // the remaining tasks still use.
  std::_Exit(0);
}

}  // namespace lib
