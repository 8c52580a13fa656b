#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell/gtk/glib_ptr.h"

namespace {

// A task thread whose work on the main loop fails gets the failure, not a wait without end.
TEST(RunOnMain, HandsTheWorksExceptionBackToTheWaitingThread) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::atomic<bool> returned = false;
  std::string caught;
  std::thread caller([&] {
    try {
      shell::gtk::run_on_main<int>([]() -> int { throw std::runtime_error("the window is gone"); });
    } catch (const std::exception& error) {
      caught = error.what();
    }
    returned = true;
    g_main_loop_quit(loop);
  });
  // Bounds a failing run only: the caller quits the loop as soon as it has its answer.
  guint bound = g_timeout_add_seconds(
      20,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  if (!returned) {
    caller.detach();
    FAIL() << "run_on_main never returned";
  }
  g_source_remove(bound);
  caller.join();
  EXPECT_EQ(caught, "the window is gone");
  g_main_loop_unref(loop);
}

}  // namespace
