// Where the slicers are installed on this computer.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tools {

// The folders programs are installed in: the absolute folders of PATH in order, each folder equal
// to the one just before it dropped. Never fails.
std::vector<std::filesystem::path> program_folders();

// The program file of the slicer `id` ("prusaslicer"): for each folder in order, the first of the
// slicer's program names there that is an executable regular file (links followed). None for an
// unknown id or when no folder has one.
std::optional<std::filesystem::path> find_slicer_in(
    const std::vector<std::filesystem::path>& folders, std::string_view id);

}  // namespace tools
