#include "shell/gtk/glib_ptr.h"

#include "log.h"

namespace shell::gtk {

void post_to_main(std::function<void()> work) {
  auto box = std::make_unique<std::function<void()>>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& error) {
          logs::target()->error("main loop task failed: {}", error.what());
        }
        return G_SOURCE_REMOVE;
      },
      box.release(), [](gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); });
}

}  // namespace shell::gtk
