// The page's background colour, kept between runs in "window.json" in the configuration folder
// ({"background": "#07070e"}), so that the next window shows it from its first frame.
#pragma once

#include <optional>

#include "shell/app.h"
#include "shell/page_background.h"

namespace lib {

// The colour the last run kept; none when there is none or the file cannot be read.
std::optional<shell::Rgb> stored_page_background(shell::App& app);

// Keeps `color` for the next run: written on the blocking pool, one change after the other.
void keep_page_background(shell::App& app, shell::Rgb color);

}  // namespace lib
