// Slicer exports waiting to be taken back to their models.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "runtime.h"
#include "shell/app.h"

namespace handoff {

// The hand-offs waiting for an export, behind a lock.
struct HandoffState {};

// How long the watcher sleeps before each pass.
inline constexpr std::chrono::milliseconds watch_interval{3000};

using ThreadMaker = runtime::ThreadMaker;
// Sleeps the interval; false when the watcher is to stop instead.
using Sleep = std::function<bool(std::chrono::milliseconds)>;

// The running watcher, kept as a managed state of its own: its thread and the signal that ends it.
class Watcher {
 public:
  ~Watcher() { stop(); }
  void run(std::thread thread) { thread_ = std::move(thread); }
  const std::shared_ptr<runtime::StopSignal>& signal() const { return signal_; }
  // Tells the watcher to stop and waits until it has, a pass under way included.
  void stop();

 private:
  std::shared_ptr<runtime::StopSignal> signal_ = std::make_shared<runtime::StopSignal>();
  std::thread thread_;
};

// Starts the hand-off watcher on a thread of its own that runs until `stop_watcher`. The program
// stops (exit code 101) when the system cannot make the thread.
void spawn_watcher(shell::App& app, const ThreadMaker& make_thread = {});
// Tells the watcher to stop and waits for it; nothing when none runs.
void stop_watcher(shell::App& app);

// The watcher: sleeps the interval (also before the first pass), runs one pass, and again, until
// a sleep is ended by the stop.
void watch_loop(shell::App& app, const Sleep& sleep, const std::function<void(shell::App&)>& pass);

// One pass over the hand-off records and the slicers' export folders.
void watch_pass(shell::App& app);

}  // namespace handoff
