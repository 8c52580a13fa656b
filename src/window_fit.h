// Fitting the main window to its screen once at start-up.
#pragma once

#include <cstdint>
#include <variant>

#include "shell/app.h"

namespace window_fit {

struct Keep {
  bool operator==(const Keep&) const = default;
};
struct Maximize {
  bool operator==(const Maximize&) const = default;
};
struct Place {
  shell::Rect outer;  // the new outer rectangle
  bool operator==(const Place& other) const {
    return outer.x == other.outer.x && outer.y == other.outer.y &&
           outer.width == other.outer.width && outer.height == other.outer.height;
  }
};
using FitDecision = std::variant<Keep, Place, Maximize>;

// The smallest size the program is usable at, in physical pixels of a monitor of this scale.
shell::Size minimum_size(double scale_factor);

// Keep a window that lies inside the work area; shrink to the work area and centre one that does
// not, when the work area holds the minimum size; maximize otherwise.
FitDecision plan_fit(const shell::Rect& outer, const shell::Rect& work_area,
                     std::uint32_t min_width, std::uint32_t min_height);

// Fits the window "main"; failures go to the log (target corvantile_lib::window_fit).
void fit_main_window(shell::App& app);

}  // namespace window_fit
