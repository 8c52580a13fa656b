#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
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

// Once the loop has ended, work still waiting and work posted later never runs, and what it holds
// is let go.
TEST(MainQueue, DropsWaitingAndLaterWorkOnceClosed) {
  shell::gtk::MainQueue queue;
  auto held = std::make_shared<int>(0);
  bool ran = false;
  queue.post([held, &ran] { ran = true; });
  queue.close();
  queue.post([held, &ran] { ran = true; });
  EXPECT_EQ(held.use_count(), 1);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(ran);
}

// A task thread that asks the ended loop for work (a dialog, the tray) fails at once instead of
// waiting for good.
TEST(MainQueue, RunOnMainFailsOnceTheQueueIsClosed) {
  shell::gtk::MainQueue queue;
  queue.close();
  std::thread caller([&] {
    EXPECT_THROW(shell::gtk::run_on_main<int>([] { return 1; }, queue), std::future_error);
  });
  caller.join();
}

// The set-up step runs on the loop's thread before the loop iterates: its work runs at once
// instead of waiting for a loop that cannot start.
TEST(MainQueue, RunOnMainRunsAtOnceOnTheLoopThreadBeforeTheLoopRuns) {
  shell::gtk::MainQueue queue;
  queue.set_loop_thread(std::this_thread::get_id());
  EXPECT_EQ(shell::gtk::run_on_main<int>([] { return 7; }, queue), 7);
}

// Where a toolkit object was finalized, once it was.
struct Finalized {
  bool done = false;
  std::thread::id on;
};

GObject* watched_object(Finalized& finalized) {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  g_object_weak_ref(
      object,
      [](gpointer record, GObject*) {
        auto* finalized = static_cast<Finalized*>(record);
        finalized->done = true;
        finalized->on = std::this_thread::get_id();
      },
      &finalized);
  return object;
}

// A task thread that holds a WebKit request last (its task answered or was dropped) must not let
// go of it there: WebKit aborts. The object goes on the loop's thread, or stays once the loop has
// ended; on the loop's thread it goes at once.
TEST(ShareAcrossThreads, TheLastHolderLetsGoOnTheLoopThreadOnly) {
  struct Case {
    const char* name;
    bool from_task_thread;
    bool loop_ended;
    bool finalized_before_the_loop_runs;
    bool finalized_after_the_loop_ran;
  };
  for (const Case& c : {Case{"let go on the loop's thread", false, false, true, true},
                        Case{"let go on a task thread", true, false, false, true},
                        Case{"let go on a task thread after the loop ended", true, true, false, false}}) {
    SCOPED_TRACE(c.name);
    shell::gtk::MainQueue queue;
    queue.set_loop_thread(std::this_thread::get_id());
    Finalized finalized;
    GObject* object = watched_object(finalized);
    auto shared = shell::gtk::share_across_threads(object, queue);
    g_object_unref(object);
    if (c.loop_ended) queue.close();
    if (c.from_task_thread)
      std::thread([held = std::move(shared)]() mutable { held.reset(); }).join();
    else
      shared.reset();
    EXPECT_EQ(finalized.done, c.finalized_before_the_loop_runs);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(finalized.done, c.finalized_after_the_loop_ran);
    if (finalized.done) EXPECT_EQ(finalized.on, std::this_thread::get_id());
    if (!finalized.done) g_object_unref(object);  // the kept reference, let go here by the test
  }
}

}  // namespace
