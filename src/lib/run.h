// Program start-up.
#pragma once

#include "shell/app.h"

namespace lib {

// Configures the shell, creates the application context on a thread with an 8 MiB stack, builds
// the application and runs its event loop. Returns the process exit code (101 for start-up
// failures).
int run();

// The one-time set-up step, run on the main thread when the loop starts.
void setup(shell::App& app);

}  // namespace lib
