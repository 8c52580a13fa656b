// Slicer exports waiting to be taken back to their models.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "shell/app.h"

namespace handoff {

// The hand-offs waiting for an export, behind a lock.
struct HandoffState {};

// How long the watcher sleeps before each pass.
inline constexpr std::chrono::milliseconds watch_interval{3000};

using ThreadMaker = std::function<std::thread(std::function<void()>)>;
using Sleep = std::function<void(std::chrono::milliseconds)>;

// Starts the hand-off watcher on a thread of its own that runs until the process ends; nobody
// joins it. The program stops (exit code 101) when the system cannot make the thread.
void spawn_watcher(shell::App& app, const ThreadMaker& make_thread = {});

// The watcher: sleeps the interval (also before the first pass), runs one pass, and again. It
// returns only when `sleep` throws, which tests do to stop it.
void watch_loop(shell::App& app, const Sleep& sleep, const std::function<void(shell::App&)>& pass);

// One pass over the hand-off records and the slicers' export folders.
void watch_pass(shell::App& app);

}  // namespace handoff
