#include "shell/gtk/glib_ptr.h"

#include "log.h"
#include "shell/gtk/callbacks.h"

namespace shell::gtk {

GBytes* take_bytes(Bytes bytes) {
  auto kept = std::make_unique<Bytes>(std::move(bytes));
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

void post_to_main(std::function<void()> work) {
  auto box = std::make_unique<std::function<void()>>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded("a main loop task", [data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      box.release(), [](gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); });
}

}  // namespace shell::gtk
