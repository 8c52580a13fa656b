/*
 * Parses the bed outline and words the texts of a slicing run, without keeping state or touching
 * files. The bed goes from bed_of into the command line and, through no_gcode_text, into the
 * message about a model that does not fit. output_tail boils the slicer's output down to the text
 * that stopped_text and no_gcode_text wrap in a sentence, and hide_paths goes over the finished
 * sentence last.
 */
#include "slicing/run_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>

#include "platform/unicode.h"
#include "text.h"

namespace fs = std::filesystem;

namespace slicing {
namespace {

constexpr std::string_view kept_in_names = "._-+@ ";

// from_chars takes no leading "+", so one is removed first. The whole text must be used up: "12mm"
// and "" give none, as does "1e999", which is out of range.
std::optional<double> parse_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  double number = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

// The name's file stem; "model" when it has none or it is not valid text.
std::string stem_of(std::string_view name) {
  std::string stem = fs::path(std::string(name)).stem().native();
  if (stem.empty() || stem == "." || stem == ".." || !text::is_utf8(stem)) return "model";
  return stem;
}

std::string with_safe_characters(std::string_view joined) {
  std::u32string characters = text::code_points(joined);
  // The 0x7F test must come before the cast: U+202E cut to a char would pass as "." (0x2E). A "/"
  // becomes "_", so a preset value cannot add a folder to the name.
  for (char32_t& c : characters)
    if (!platform::is_letter_or_digit(c) &&
        (c > 0x7F || kept_in_names.find(static_cast<char>(c)) == std::string_view::npos))
      c = U'_';
  return text::utf8_of(characters);
}

// Each occurrence of `from`, left to right and not overlapping, replaced by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // `from` must not be empty, or the loop would not advance; hide_paths passes only forms longer
  // than three bytes.
  std::string out;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
    out.append(text.substr(0, at)).append(to);
    text.remove_prefix(at + from.size());
  }
  return out.append(text);
}

}  // namespace

std::optional<std::pair<double, double>> parse_bed_point(std::string_view text) {
  std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto first = parse_number(text::trim_white_space(text.substr(0, x)));
  auto second = parse_number(text::trim_white_space(text.substr(x + 1)));
  if (!first || !second) return std::nullopt;
  return std::pair(*first, *second);
}

// "0x0,250x0,250x210,0x210" gives width 250, depth 210 and centre 125, 105. The size is that of
// the upright rectangle around the corners, whatever the outline's shape.
std::optional<Bed> bed_of(std::string_view bed_shape) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  double min_x = infinity, max_x = -infinity, min_y = infinity, max_y = -infinity;
  int corners = 0;
  for (;;) {
    std::size_t comma = bed_shape.find(',');
    if (auto point = parse_bed_point(bed_shape.substr(0, comma))) {
      ++corners;
      // fmin and fmax pass over a coordinate that is not a number.
      min_x = std::fmin(min_x, point->first), max_x = std::fmax(max_x, point->first);
      min_y = std::fmin(min_y, point->second), max_y = std::fmax(max_y, point->second);
    }
    if (comma == std::string_view::npos) break;
    bed_shape.remove_prefix(comma + 1);
  }
  if (corners < 3) return std::nullopt;
  // If no corner had a usable x, the bounds are still infinite and the width comes out as
  // -infinity, which the check below turns into none.
  Bed bed{max_x - min_x, max_y - min_y, (min_x + max_x) / 2, (min_y + max_y) / 2};
  // A size no number can write would reach the slicer as "inf".
  if (!std::isfinite(bed.width) || !std::isfinite(bed.depth) || !std::isfinite(bed.centre_x) ||
      !std::isfinite(bed.centre_y))
    return std::nullopt;
  return bed;
}

std::string decimal_text(double number) {
  if (number == 0) number = 0;  // no "-0"
  // The longest double in fixed notation takes fewer than 400 characters, so the conversion fits.
  // to_chars writes "." in every locale, which matters because a comma separates the centre's two
  // numbers.
  char buffer[400];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed).ptr;
  return std::string(buffer, end);
}

std::string output_tail(std::string_view output) {
  std::deque<std::string> last;
  for (;;) {
    std::size_t end = output.find('\n');
    std::string line = text::trim_white_space(output.substr(0, end));
    if (!line.empty() && line.find(" => ") == std::string::npos) {
      // With messages A, B, C and D, A is dropped when D arrives, giving "B C D".
      last.push_back(std::move(line));
      if (last.size() > 3) last.pop_front();
    }
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  std::string tail;
  for (const auto& line : last) tail += (tail.empty() ? "" : " ") + line;
  return tail;
}

// "boat.stl" with 0.2, PLA and M1 gives "boat_0.2mm_PLA_M1.gcode"; without a filament type it is
// "boat_0.2mm_M1.gcode".
std::string output_file_name(std::string_view model_name, const ResolvedPresets& presets) {
  std::string joined = stem_of(model_name);
  auto add = [&](std::optional<std::string> part, std::string_view suffix = "") {
    if (part) joined += "_" + *part + std::string(suffix);
  };
  add(profile_value(presets, "print", "layer_height"), "mm");
  add(profile_value(presets, "filament", "filament_type"));
  add(profile_value(presets, "printer", "printer_model"));
  return with_safe_characters(joined) + ".gcode";
}

std::string stopped_text(std::string_view tail, std::string_view exit_status) {
  if (!tail.empty()) return "PrusaSlicer stopped: " + std::string(tail);
  return "PrusaSlicer stopped (" + std::string(exit_status) + ").";
}

std::string no_gcode_text(std::string tail, const std::optional<Bed>& bed) {
  if (bed && platform::lower_case(tail).find("outside of the print volume") != std::string::npos)
    tail += " The bed is " + decimal_text(std::round(bed->width)) + " \u00d7 " +
            decimal_text(std::round(bed->depth)) + " mm; scale the model down or split it.";
  if (tail.empty()) return "PrusaSlicer finished without writing G-code.";
  return "PrusaSlicer finished without writing G-code: " + tail;
}

std::string hide_paths(std::string message, const std::vector<fs::path>& paths) {
  for (const auto& path : paths) {
    std::string shown = text::lossy_utf8(path.native());
    std::string slashed = shown;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // Forms with a separator go first: with "/tmp/w" hidden, "/tmp/w/5-out.gcode" becomes
    // "5-out.gcode", where replacing the bare path first would leave "…/5-out.gcode". The length
    // limit keeps a root such as "/" from being stripped out of the message.
    for (const std::string& form : {shown, slashed}) {
      if (form.size() <= 3) continue;
      message = replace_all(message, form + "\\", "");
      message = replace_all(message, form + "/", "");
      message = replace_all(message, form, "\u2026");
    }
  }
  return message;
}

}  // namespace slicing
