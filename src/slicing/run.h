// One slicing run: a copy of the model and the three settings files in the work folder, PrusaSlicer
// run on them under a time limit, and the G-code kept as the library's blob. Every failure is one
// sentence, and the run's files are gone when it answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "json.h"
#include "result.h"

namespace slicing {

struct RunInputs {
  std::filesystem::path library_folder;
  std::filesystem::path work_folder;
  std::filesystem::path model_file;
  std::string model_name;  // the display name
  std::string model_ext;
  std::filesystem::path program;
  std::filesystem::path settings_folder;
};

// The G-code's blob record with the presets it was sliced with.
struct SliceResult {
  std::string sha256;
  std::uint64_t size = 0;
  bool added = false;
  std::string original_name;
  std::string summary;
};
// The keys sha256, ext ("gcode"), size, added, originalName, summary, in that order.
void to_json(json& out, const SliceResult& result);

// Blocking: one run at a time uses the work folder; a second waits for the first.
Result<SliceResult> run_slice(const RunInputs& inputs);

// Test executables only: stops the slicer after `limit` instead of 15 minutes.
void set_time_limit(std::chrono::milliseconds limit);

}  // namespace slicing
