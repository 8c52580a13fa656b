/*
 * Copies the dropped paths into the task, which may outlive `drop`; `app` must outlast it.
 */
#include "lib/window_events.h"

#include "runtime.h"
#include "sources.h"

namespace lib {

void on_window_event(shell::App& app, const shell::DropEvent& drop) {
  runtime::spawn_blocking([&app, paths = drop.paths] { sources::emit_models_dropped(app, paths); });
}

}  // namespace lib
