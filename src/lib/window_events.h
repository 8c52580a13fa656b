// The program's reaction to window events: files dropped on the window go to the intake.
#pragma once

#include "shell/application.h"

namespace lib {

// Starts the intake of a finished drop on the blocking pool and returns at once.
void on_window_event(shell::App& app, const shell::DropEvent& drop);

}  // namespace lib
