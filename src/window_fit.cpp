/*
 * Fits the main window to its screen's work area, the part left for windows. The window's monitor
 * and outer rectangle are read first, plan_fit then decides on plain numbers whether to keep,
 * place or maximize the window, and only after that is the window touched. Errors travel up as a
 * Status to fit_main_window, which logs them and returns as usual.
 */
#include "window_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "log.h"

namespace window_fit {
namespace {

// Logical pixels: minimum_size turns them into 1350 by 960 physical ones at a scale of 1.5.
constexpr double min_logical_width = 900, min_logical_height = 640;

// Converting a double that does not fit the integer type is undefined, so NaN and out-of-range
// values are replaced before the cast.
std::uint32_t saturate(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// The far edges are summed in 64 bits, as 32 bits could wrap. Touching edges count as inside.
bool inside(const shell::Rect& outer, const shell::Rect& area) {
  std::int64_t right = std::int64_t{outer.x} + outer.width,
               bottom = std::int64_t{outer.y} + outer.height;
  return outer.x >= area.x && outer.y >= area.y && right <= std::int64_t{area.x} + area.width &&
         bottom <= std::int64_t{area.y} + area.height;
}

// With placed 1000, outer 820 and inner 800 the frame is 20 and the result 980. Both subtractions
// stop at 0 instead of wrapping.
std::uint32_t less_frame(std::uint32_t placed, std::uint32_t outer, std::uint32_t inner) {
  std::uint32_t frame = outer > inner ? outer - inner : 0;
  return placed > frame ? placed - frame : 0;
}

void warn(const std::string& error) {
  logs::target("window_fit")->warn("fitting the window to the screen: {}", error);
}

// Sets the inner size that gives the placed outer size, then the position; the first failure
// ends the fit.
Status place(shell::WindowGeometry& window, const shell::Rect& placed, shell::Size outer) {
  auto inner = window.inner_size();
  if (!inner) return fail(inner.error());
  shell::Size size{less_frame(placed.width, outer.width, inner->width),
                   less_frame(placed.height, outer.height, inner->height)};
  if (auto resized = window.set_inner_size(size); !resized) return resized;
  return window.set_outer_position({placed.x, placed.y});
}

Status fit(shell::WindowGeometry& window) {
  auto current = window.current_monitor();
  if (!current) return fail(current.error());
  auto primary = window.primary_monitor();
  if (!primary) return fail(primary.error());
  // With neither a current nor a primary monitor, the window stays as it is and the fit succeeds.
  const std::optional<shell::Monitor>& monitor = *current ? *current : *primary;
  if (!monitor) return done();
  auto position = window.outer_position();
  if (!position) return fail(position.error());
  auto size = window.outer_size();
  if (!size) return fail(size.error());
  shell::Size minimum = minimum_size(monitor->scale_factor);
  shell::Rect outer{position->x, position->y, size->width, size->height};
  FitDecision decision = plan_fit(outer, monitor->work_area, minimum.width, minimum.height);
  if (std::holds_alternative<Maximize>(decision)) return window.maximize();
  if (auto* placed = std::get_if<Place>(&decision)) return place(window, placed->outer, *size);
  return done();
}

}  // namespace

shell::Size minimum_size(double scale_factor) {
  return {saturate(std::ceil(min_logical_width * scale_factor)),
          saturate(std::ceil(min_logical_height * scale_factor))};
}

FitDecision plan_fit(const shell::Rect& outer, const shell::Rect& area, std::uint32_t min_width,
                     std::uint32_t min_height) {
  if (inside(outer, area)) return Keep{};
  if (area.width < min_width || area.height < min_height) return Maximize{};
  std::uint32_t width = std::min(outer.width, area.width),
                height = std::min(outer.height, area.height);
  // A 2000 by 900 window on a 1920 by 1040 area at 0, 0 becomes 1920 by 900 at 0, 70.
  return Place{
      {static_cast<std::int32_t>(area.x + static_cast<std::int64_t>((area.width - width) / 2)),
       static_cast<std::int32_t>(area.y + static_cast<std::int64_t>((area.height - height) / 2)),
       width, height}};
}

void fit_main_window(shell::App& app) {
  shell::WindowGeometry* window = app.window("main");
  if (!window) return;
  if (auto fitted = fit(*window); !fitted) warn(fitted.error());
}

}  // namespace window_fit
