// The tray icon as a StatusNotifier item (libayatana-appindicator3; it falls back to an XEmbed
// status icon by itself where no StatusNotifier host runs). Such an item has no tooltip and no
// click of its own: the tooltip's text is its title, and a click opens its menu.
#pragma once

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <memory>

#include "shell/app.h"
#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {

class IndicatorTray : public TrayIcon {
 public:
  // Writes the icon's picture into `picture_folder`, which the item names by its path.
  static Result<std::unique_ptr<IndicatorTray>> build(App& app, TrayIconSpec spec,
                                                      const std::filesystem::path& picture_folder);

  Status set_menu(const std::vector<TrayItem>& menu) override;
  Status set_tooltip(const std::string& tooltip) override;
  const std::string& id() const { return spec_.id; }

 private:
  IndicatorTray(App& app, TrayIconSpec spec) : app_(app), spec_(std::move(spec)) {}

  App& app_;
  TrayIconSpec spec_;
  ObjectPtr<AppIndicator> indicator_;
  GtkWidget* menu_ = nullptr;
};

}  // namespace shell::gtk
