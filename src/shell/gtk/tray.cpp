/*
 * Shows a tray icon through an AppIndicator whose picture is a file on disk. build() writes that
 * file, makes the indicator from its path, then sets menu and title through the same setters that
 * later changes use. Choosing a menu entry calls the spec's on_menu_item with the entry's id. The
 * setters run their GTK work through run_on_main, while build() makes its own indicator calls
 * directly on the calling thread.
 */
#include "shell/gtk/tray.h"

#include <fstream>

#include "shell/gtk/callbacks.h"

namespace shell::gtk {
namespace {

// What one menu entry needs when it is chosen. `app` and `spec` are borrowed and must outlive the
// menu; `id` is a copy, since the list of items may be gone by then.
struct ItemHandler {
  App* app;
  const TrayIconSpec* spec;
  std::string id;
};

GtkWidget* menu_of(App& app, const TrayIconSpec& spec, const std::vector<TrayItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  for (const TrayItem& item : items) {
    if (item.separator) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    // The signal connection owns the handler record and deletes it when the entry is destroyed, so
    // replacing a menu frees its records as well.
    g_signal_connect_data(
        entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* handler = static_cast<ItemHandler*>(data);
          if (handler->spec->on_menu_item)
            guarded("a tray menu item", [&] { handler->spec->on_menu_item(*handler->app, handler->id); });
        }),
        new ItemHandler{&app, &spec, item.id},
        [](gpointer data, GClosure*) { delete static_cast<ItemHandler*>(data); }, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  return menu;
}

Status write_picture(const std::filesystem::path& path, const Bytes& png) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Closing flushes the buffer, so a full disk shows up in the check below. A failed open ends
  // there too, as the stream stays in its failed state.
  file.close();
  if (!file) return fail("the tray icon's picture could not be written to " + path.string());
  return done();
}

}  // namespace

Result<std::unique_ptr<IndicatorTray>> IndicatorTray::build(
    App& app, TrayIconSpec spec, const std::filesystem::path& picture_folder) {
  std::filesystem::path picture = picture_folder / ("tray-" + spec.id + ".png");
  if (auto written = write_picture(picture, spec.icon_png); !written) return fail(written.error());
  // From here on the spec is read from the tray: menu entries keep a pointer to it, and the
  // argument has been moved from.
  std::unique_ptr<IndicatorTray> tray(new IndicatorTray(app, std::move(spec)));
  std::string indicator_id = "corvantile-" + tray->spec_.id;
  tray->indicator_.reset(app_indicator_new(indicator_id.c_str(), picture.c_str(),
                                           APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  if (!tray->indicator_) return fail("the tray icon could not be made");
  app_indicator_set_icon_full(tray->indicator_.get(), picture.c_str(), tray->spec_.tooltip.c_str());
  if (auto menu = tray->set_menu(tray->spec_.menu); !menu) return fail(menu.error());
  if (auto title = tray->set_tooltip(tray->spec_.tooltip); !title) return fail(title.error());
  // Activated last, so the icon first appears with its picture, menu and title in place.
  app_indicator_set_status(tray->indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

Status IndicatorTray::set_menu(const std::vector<TrayItem>& menu) {
  // The lambda borrows `menu` and `this`; that holds because run_on_main returns the lambda's own
  // status and so has to wait for it.
  return run_on_main<Status>([&]() -> Status {
    // The old menu is destroyed only after the indicator has the new one, so the indicator is
    // never left with a destroyed menu.
    GtkWidget* replaced = menu_;
    menu_ = menu_of(app_, spec_, menu);
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    // A menu belongs to its own popup window, which keeps it until it is destroyed.
    if (replaced) gtk_widget_destroy(replaced);
    return done();
  });
}

Status IndicatorTray::set_tooltip(const std::string& tooltip) {
  return run_on_main<Status>([&]() -> Status {
    app_indicator_set_title(indicator_.get(), tooltip.c_str());
    return done();
  });
}

}  // namespace shell::gtk
