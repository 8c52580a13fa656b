// Ownership of GLib and GObject resources, and hand-offs to the main loop.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <string>

#include <functional>
#include <future>
#include <memory>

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

// Runs `work` on the main loop (at once when already there is not assumed: always queued).
void post_to_main(std::function<void()> work);

// Runs `work` on the main loop and waits for its result; runs it directly on the main thread. An
// exception of `work` reaches the caller instead of leaving it waiting.
template <typename T>
T run_on_main(std::function<T()> work) {
  if (g_main_context_is_owner(g_main_context_default())) return work();
  std::promise<T> result;
  post_to_main([&] {
    try {
      result.set_value(work());
    } catch (...) {
      result.set_exception(std::current_exception());
    }
  });
  return result.get_future().get();
}

}  // namespace shell::gtk
