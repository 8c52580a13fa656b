#include <cstdlib>
#include <iostream>
#include <system_error>

#include "handoff.h"

namespace handoff {

void Watcher::stop() {
  signal_->give();
  if (thread_.joinable()) thread_.join();
}

void spawn_watcher(shell::App& app, const ThreadMaker& make_thread) {
  Watcher& watcher = app.states().manage<Watcher>();
  auto body = [&app, signal = watcher.signal()] {
    watch_loop(
        app, [&signal](std::chrono::milliseconds interval) { return signal->sleep_for(interval); }, watch_pass);
  };
  try {
    watcher.run(make_thread ? make_thread(body) : std::thread(body));
  } catch (const std::system_error& error) {
    std::cerr << "unable to create the hand-off watcher thread: " << error.what() << "\n";
    std::exit(101);
  }
}

void stop_watcher(shell::App& app) {
  if (auto* watcher = app.states().get<Watcher>()) watcher->stop();
}

void watch_loop(shell::App& app, const Sleep& sleep, const std::function<void(shell::App&)>& pass) {
  while (sleep(watch_interval)) pass(app);
}

void watch_pass(shell::App&) {}

}  // namespace handoff
