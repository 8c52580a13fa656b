#include "handoff.h"
#include "library.h"
#include "lib/run.h"
#include "sources.h"
#include "watch.h"

namespace lib {

void setup(shell::App& app) {
  app.states().manage<library::LibraryState>(library::load_settings(app));
  app.states().manage<watch::WatchState>();
  app.states().manage<sources::Granted>();
  app.states().manage<handoff::HandoffState>();
}

}  // namespace lib
