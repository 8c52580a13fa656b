/*
 * Turns status lines into the tray icon's menu and tooltip. The icon starts out with no lines; a
 * later update finds it by the same id, cuts the lines and replaces the whole menu, then the
 * tooltip. No lines are remembered here between updates.
 */
#include "lib/tray.h"

#include "text.h"

namespace lib {
namespace {

constexpr char tray_id[] = "main";
constexpr char product[] = "Corvantile";
constexpr std::size_t max_lines = 12, line_chars = 80, tooltip_chars = 120;

void on_tray_menu_item(shell::App& app, std::string_view item_id) {
  if (item_id == "open") app.show_main_window();
}

}  // namespace

std::vector<shell::TrayItem> build_tray_menu(const std::vector<std::string>& lines) {
  std::vector<shell::TrayItem> menu;
  for (std::size_t i = 0; i < lines.size(); ++i)
    menu.push_back({.id = "printer-" + std::to_string(i), .label = lines[i], .enabled = false});
  if (!lines.empty()) menu.push_back({.separator = true});
  menu.push_back({.id = "open", .label = "Open Corvantile"});
  return menu;
}

std::string tray_tooltip(const std::vector<std::string>& lines) {
  std::string tooltip = product;
  for (const std::string& line : lines) {
    std::string candidate = tooltip + "\n" + line;
    // A shortened result means the candidate is over the limit, so a line goes in whole or not at
    // all. With two 80-character lines, 10 + 1 + 80 = 91 fits and 91 + 81 = 172 ends the loop.
    if (text::take_chars(candidate, tooltip_chars).size() < candidate.size()) break;
    tooltip = std::move(candidate);
  }
  return tooltip;
}

Status build_tray(shell::App& app) {
  const auto& icon = app.context().default_window_icon;
  if (!icon) return done();
  return app.build_tray({.id = tray_id,
                         .icon_png = *icon,
                         .tooltip = product,
                         .menu = build_tray_menu({}),
                         .on_menu_item = on_tray_menu_item});
}

Status tray_printers(shell::App& app, const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < lines.size() && i < max_lines; ++i)
    kept.push_back(text::take_chars(lines[i], line_chars));
  shell::TrayIcon* tray = app.tray(tray_id);
  if (!tray) return done();
  // A failed menu update returns here, before the tooltip is touched.
  if (auto set = tray->set_menu(build_tray_menu(kept)); !set) return set;
  return tray->set_tooltip(tray_tooltip(kept));
}

}  // namespace lib
