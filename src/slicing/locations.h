// Where PrusaSlicer is: its program and its settings folders.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace slicing {

struct SettingsFolder {
  std::filesystem::path path;
  bool alpha = false;  // an alpha build's folder, "PrusaSlicer-alpha"
};

// PrusaSlicer's settings folders, whether there or not, in this order: "PrusaSlicer" and
// "PrusaSlicer-alpha" in the configuration folder ($XDG_CONFIG_HOME, else ~/.config), then the
// same two in the flatpak's configuration folder. Only those whose base can be learned.
std::vector<SettingsFolder> settings_folders();

// The settings folder slicing reads: the first folder that is not an alpha build's and holds
// PrusaSlicer.ini, else the configuration folder's "PrusaSlicer". None when neither
// XDG_CONFIG_HOME nor HOME is set.
std::optional<std::filesystem::path> slicing_settings_folder();

// The PrusaSlicer program that slicing runs; none when it is not installed.
std::optional<std::filesystem::path> console_exe();

}  // namespace slicing
