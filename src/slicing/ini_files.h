// Reading the preset files of a slicer's settings folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace slicing {

// The texts of the files directly in `folder` whose extension is "ini" in any ASCII case, in
// listing order. Folders, unreadable files and files that are not valid UTF-8 are skipped.
std::vector<std::string> read_ini_files(const std::filesystem::path& folder);

}  // namespace slicing
