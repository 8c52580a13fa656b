// Known folders of this computer: the XDG base folders, the user's Documents folder, the program's
// own folder.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

std::optional<std::filesystem::path> home();
std::optional<std::filesystem::path> config_home();  // $XDG_CONFIG_HOME, else ~/.config
std::optional<std::filesystem::path> data_home();    // $XDG_DATA_HOME, else ~/.local/share
std::optional<std::filesystem::path> cache_home();   // $XDG_CACHE_HOME, else ~/.cache
// The Documents folder from the XDG user folders (user-dirs.dirs), else ~/Documents.
std::optional<std::filesystem::path> documents();
// The folder holding the running program file.
std::optional<std::filesystem::path> program_folder();
// Creates `folder` (and its parents) and makes it readable by its owner only.
bool make_private_folder(const std::filesystem::path& folder);

}  // namespace platform
