// Ownership of GLib and GObject resources, and hand-offs to the main loop.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <string>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "result.h"

namespace shell::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GString = std::unique_ptr<char, GFree>;

struct ErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A GBytes that owns `bytes` without copying them.
GBytes* take_bytes(Bytes bytes);

// Every byte of `stream`, or the stream's error text when a read fails on the way: a body cut
// short is never taken for the whole.
Result<Bytes> read_stream(GInputStream* stream);

// Work for the main loop from any thread, run in the order it came. Once the loop has ended the
// queue is closed: work still waiting, and work posted later, is dropped without running.
class MainQueue {
 public:
  void post(std::function<void()> work);
  void close();
  // The thread that runs the loop, also while it is not iterating yet (the set-up step).
  void set_loop_thread(std::thread::id id) { state_->loop_thread = id; }
  bool on_loop_thread() const { return std::this_thread::get_id() == state_->loop_thread; }

 private:
  // Shared with the idle source that runs it, which may outlive the queue.
  struct State {
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    bool scheduled = false;
    bool closed = false;
    std::atomic<std::thread::id> loop_thread;
    void run_waiting();
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The queue of the program's main loop.
MainQueue& main_queue();

// Runs `work` on the main loop, always queued (also when posted there).
inline void post_to_main(std::function<void()> work) { main_queue().post(std::move(work)); }

// Lets go of a reference to `object` on the loop's thread: at once there, else as work for the
// loop. WebKit aborts when its objects go on another thread; once the loop has ended, a reference
// let go elsewhere is kept instead, as the process is ending.
void unref_on_loop(gpointer object, MainQueue& queue = main_queue());

// A new reference to `object` for holders on any thread; the last of them lets go of it through
// `unref_on_loop`.
template <typename T>
std::shared_ptr<T> share_across_threads(T* object, MainQueue& queue = main_queue()) {
  g_object_ref(object);
  return std::shared_ptr<T>(object, [&queue](T* held) { unref_on_loop(held, queue); });
}

// Runs `work` on the main loop and waits for its result; runs it directly on the loop's thread. An
// exception of `work` reaches the caller instead of leaving it waiting, and so does the queue's
// close (as std::future_error) when the work never ran.
template <typename T>
T run_on_main(std::function<T()> work, MainQueue& queue = main_queue()) {
  if (g_main_context_is_owner(g_main_context_default()) || queue.on_loop_thread()) return work();
  // The queued work alone owns the promise: dropped unrun, it breaks the promise.
  auto result = std::make_shared<std::promise<T>>();
  auto answer = result->get_future();
  queue.post([result, &work] {
    try {
      result->set_value(work());
    } catch (...) {
      result->set_exception(std::current_exception());
    }
  });
  result.reset();
  return answer.get();
}

}  // namespace shell::gtk
