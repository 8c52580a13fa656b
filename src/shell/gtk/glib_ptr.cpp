/*
 * Moves bytes into and out of GLib and carries work to the main loop. MainQueue::post collects
 * work under a mutex and schedules one loop source for a batch; run_waiting takes the whole batch
 * and runs it unlocked. unref_on_loop uses the queue to release objects on the loop's thread.
 */
#include "shell/gtk/glib_ptr.h"

#include "log.h"
#include "shell/gtk/callbacks.h"

namespace shell::gtk {

GBytes* take_bytes(Bytes bytes) {
  auto kept = std::make_unique<Bytes>(std::move(bytes));
  // Read before the release() below, since the order in which arguments are evaluated isn't fixed.
  const void* data = kept->data();
  gsize size = kept->size();
  return g_bytes_new_with_free_func(
      data, size, [](gpointer owned) { std::unique_ptr<Bytes>(static_cast<Bytes*>(owned)); }, kept.release());
}

Result<Bytes> read_stream(GInputStream* stream) {
  Bytes bytes;
  unsigned char chunk[1 << 16];
  for (;;) {
    GError* raw_error = nullptr;
    gssize read = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &raw_error);
    ErrorPtr error(raw_error);
    if (read < 0) return fail(error ? error->message : "the data could not be read");
    // A read may return less than a full chunk; only 0 marks the end.
    if (read == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + read);
  }
}

void log_callback_failure(std::string_view what, const char* reason) noexcept {
  try {
    logs::target("shell")->error("{} failed: {}", what, reason);
  } catch (...) {
    // Nothing is left to tell it with.
  }
}

void MainQueue::post(std::function<void()> work) {
  std::unique_lock lock(state_->mutex);
  if (state_->closed) {
    lock.unlock();
    return;  // `work` is dropped here, outside the lock
  }
  state_->waiting.push_back(std::move(work));
  // The source already scheduled will take this work along.
  if (state_->scheduled) return;
  state_->scheduled = true;
  GSource* source = g_idle_source_new();
  // Idle sources default to a lower priority, at which events and redraws would hold the work
  // back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer state) -> gboolean {
        (*static_cast<std::shared_ptr<State>*>(state))->run_waiting();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<State>(state_), [](gpointer state) { delete static_cast<std::shared_ptr<State>*>(state); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void MainQueue::State::run_waiting() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard guard(mutex);
    batch.swap(waiting);
    // Cleared under the same lock as the swap, so work posted from now on schedules a new source
    // and isn't stranded.
    scheduled = false;
  }
  for (auto& work : batch) guarded("a main loop task", [&] { work(); });
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  // Locked after `dropped` is declared, so the mutex is free again before the work is destroyed,
  // whose destructors may run other code.
  std::lock_guard guard(state_->mutex);
  state_->closed = true;
  dropped.swap(state_->waiting);
}

void unref_on_loop(gpointer object, MainQueue& queue) {
  if (queue.on_loop_thread())
    g_object_unref(object);
  else
    queue.post([object] { g_object_unref(object); });  // dropped unrun, the reference stays
}

MainQueue& main_queue() {
  // Lives for the whole process: task threads may still post while it exits.
  static MainQueue* queue = new MainQueue;
  return *queue;
}

}  // namespace shell::gtk
