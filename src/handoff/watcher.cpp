#include <cstdlib>
#include <iostream>
#include <system_error>

#include "handoff.h"

namespace handoff {

void spawn_watcher(shell::App& app, const ThreadMaker& make_thread) {
  auto body = [&app] {
    watch_loop(
        app, [](std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); },
        watch_pass);
  };
  try {
    std::thread watcher = make_thread ? make_thread(body) : std::thread(body);
    watcher.detach();
  } catch (const std::system_error& error) {
    std::cerr << "unable to create the hand-off watcher thread: " << error.what() << "\n";
    std::exit(101);
  }
}

void watch_loop(shell::App& app, const Sleep& sleep, const std::function<void(shell::App&)>& pass) {
  for (;;) {
    sleep(watch_interval);
    pass(app);
  }
}

void watch_pass(shell::App&) {}

}  // namespace handoff
