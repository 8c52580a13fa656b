// What a slicer's export is called: the names the hand-off looks for beside a model it opened.
#pragma once

#include <string>
#include <string_view>

namespace handoff {

// The text after the last "." of `name`, lowered in ASCII case; empty when the name has no "." or
// its only "." is its first character.
std::string lower_extension(std::string_view name);

// A sliced export's name: G-code ("gcode"), binary G-code ("bgcode") or a sliced project
// ("….gcode.3mf"), in any ASCII case.
bool is_export_name(std::string_view name);

// `name` lowered by the Unicode rules, with each last extension among stl, 3mf, obj, ply, amf,
// gcode and bgcode cut off in turn (never a leading "."): "Benchy.gcode.3mf" gives "benchy".
std::string model_stem(std::string_view name);

// Whether an export's stem is the model's stem, or it followed by a space, "-", "." or "_".
bool stem_matches(std::string_view model, std::string_view export_stem);

}  // namespace handoff
