/*
 * Judges by name alone whether a file is a slicer's export and which model it may belong to. A
 * name is reduced to a lower-case stem by cutting known extensions off its end, and an export
 * belongs to a model when its stem begins with the model's. That comparison is by bytes, so both
 * stems need the same lowering first.
 */
#include "handoff/names.h"

#include <algorithm>
#include <array>

#include "platform/unicode.h"
#include "text.h"

namespace handoff {
namespace {

constexpr std::array<std::string_view, 7> model_extensions{"stl", "3mf", "obj", "ply", "amf", "gcode", "bgcode"};
constexpr std::string_view sliced_project = ".gcode.3mf";

}  // namespace

std::string lower_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return text::ascii_lower(name.substr(dot + 1));
}

bool is_export_name(std::string_view name) {
  std::string lowered = text::ascii_lower(name);
  std::string extension = lower_extension(lowered);
  // "x.gcode.3mf" has the extension "3mf", so it takes the test of the whole ending to catch it; a
  // plain "x.3mf" is no export.
  return extension == "gcode" || extension == "bgcode" || lowered.ends_with(sliced_project);
}

std::string model_stem(std::string_view name) {
  // ASCII text lowers alike by either rule; the Unicode one costs far more, and a pass stems
  // every export name of the folders it scans.
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string stem = ascii ? text::ascii_lower(name) : platform::lower_case(name);
  // Cuts one extension a round: "part.stl.gcode" becomes "part.stl", then "part". "part.v2.stl"
  // stops at "part.v2", and ".stl" stays whole.
  for (;;) {
    std::size_t dot = stem.rfind('.');
    if (dot == std::string::npos || dot == 0) break;
    std::string_view extension = std::string_view(stem).substr(dot + 1);
    if (std::find(model_extensions.begin(), model_extensions.end(), extension) == model_extensions.end()) break;
    stem.resize(dot);
  }
  return stem;
}

bool stem_matches(std::string_view model, std::string_view export_stem) {
  // An empty model stem would be the beginning of every export's.
  if (model.empty() || !export_stem.starts_with(model)) return false;
  if (export_stem.size() == model.size()) return true;
  // In range, because equal lengths have already returned. "cube" matches "cube_pla" but not
  // "cube2", which may be another model.
  char next = export_stem[model.size()];
  return next == ' ' || next == '-' || next == '.' || next == '_';
}

}  // namespace handoff
