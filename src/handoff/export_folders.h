// The folders the slicers' own settings name as where they last exported to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace handoff {

// The folder a PrusaSlicer.ini names: its last `last_output_path` before the first section, unless
// `remember_output_path` is "0" there; none when that is empty or missing.
std::optional<std::string> prusa_output_folder(std::string_view ini);
// The folder a BambuStudio.conf or OrcaSlicer.conf names: `recent.last_opened_folder` of its JSON,
// read with the lines that begin with "#" left out; none when missing or empty.
std::optional<std::string> studio_output_folder(std::string_view conf);

// The existing folders the slicers' settings name, in this order: PrusaSlicer's settings folders
// (the configuration folder's and the flatpak's, each with its alpha twin), then Bambu Studio's
// and OrcaSlicer's in the configuration folder, then in each of their flatpaks'. A folder may come
// twice. Never fails.
std::vector<std::filesystem::path> slicer_export_folders();

}  // namespace handoff
