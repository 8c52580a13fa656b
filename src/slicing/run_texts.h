// The texts of one slicing run besides the settings files: the bed's centre for the command line,
// the G-code's file name, and the sentences made from what the slicer wrote.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "slicing/presets.h"

namespace slicing {

// A corner of the bed outline, "XxY" (each side trimmed, a decimal number); none otherwise.
std::optional<std::pair<double, double>> parse_bed_point(std::string_view text);

// A bed outline of three or more corners.
struct Bed {
  double width = 0;
  double depth = 0;
  double centre_x = 0;
  double centre_y = 0;
};
// The bed of a "bed_shape" value (corners split at ","; those that do not parse are skipped);
// none with fewer than three corners, or when they span no finite size.
std::optional<Bed> bed_of(std::string_view bed_shape);

// The shortest decimal text that reads back as `number`, without an exponent: 125, 0.5, -2.25.
std::string decimal_text(double number);

// The last three lines of the slicer's output that carry a message (not empty, no " => "),
// trimmed and joined with spaces.
std::string output_tail(std::string_view output);

// The sliced file's name: the model name's stem, the layer height with "mm", the filament type
// and the printer model, those present joined with "_", every character but a letter, a digit
// or one of "._-+@ " made "_", and ".gcode".
std::string output_file_name(std::string_view model_name, const ResolvedPresets& presets);

// The answer when the slicer ended without success: `exit_status` as edition::exit_status words it.
std::string stopped_text(std::string_view tail, std::string_view exit_status);
// The answer when the slicer exited with 0 but wrote no G-code; a tail about the print volume
// gets the bed's size when it is known.
std::string no_gcode_text(std::string tail, const std::optional<Bed>& bed);

// `message` with each path of `paths` hidden: a path followed by "/" (or "\") goes, leaving the
// name after it, and the path elsewhere becomes "…". Paths of three bytes or fewer stay.
std::string hide_paths(std::string message, const std::vector<std::filesystem::path>& paths);

}  // namespace slicing
