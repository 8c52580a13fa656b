// Program start-up.
#pragma once

#include <chrono>

#include "shell/app.h"

namespace lib {

// Configures the shell, creates the application context on a thread with an 8 MiB stack, builds
// the application and runs its event loop. Returns the process exit code (101 for start-up
// failures).
int run();

// The one-time set-up step, run on the main thread when the loop starts.
void setup(shell::App& app);

// How long running tasks get to end once the window has closed.
inline constexpr std::chrono::seconds task_time_limit{5};

// The orderly stop once the loop has ended and the shell refuses new calls: the hand-off watcher
// and the debounce thread are told to stop and joined, running tasks get until `task_limit` to end
// (their answers are dropped), and then this run's temporary folders go. True when nothing of the
// program runs any more, so the state may be destroyed.
bool shutdown(shell::App& app, std::chrono::milliseconds task_limit);

// The shell's handler for the end of the loop: `shutdown`, and when tasks still run after their
// time the process ends at once (exit code 0) rather than destroy what they use.
void on_loop_ended(shell::App& app, std::chrono::milliseconds task_limit = task_time_limit);

}  // namespace lib
