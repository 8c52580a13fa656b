// The tray icon and the printers' status lines in its menu and tooltip.
#pragma once

#include <string>
#include <vector>

#include "result.h"
#include "shell/app.h"

namespace lib {

// Builds the tray icon with the menu of "Open Corvantile" alone; without a default window icon
// there is none, and no error.
Status build_tray(shell::App& app);

// The menu: one disabled item per line, a separator when there is a line, "Open Corvantile".
std::vector<shell::TrayItem> build_tray_menu(const std::vector<std::string>& lines);

// "Corvantile" and a line feed and a line for each line, up to the first line that would make it
// longer than 120 characters.
std::string tray_tooltip(const std::vector<std::string>& lines);

// Shows the first 12 lines, each cut to 80 characters, in the menu and the tooltip. Answers null
// when there is no tray icon.
Status tray_printers(shell::App& app, const std::vector<std::string>& lines);

}  // namespace lib
