/*
 * Finds PrusaSlicer's settings folder and its program. The candidates put the user's configuration
 * folder before the Flatpak one and, within each, the release folder before the alpha one.
 * slicing_settings_folder goes through them in that order.
 */
#include "slicing/locations.h"

#include <system_error>

#include "platform/known_folders.h"
#include "tools/slicers.h"

namespace fs = std::filesystem;

namespace slicing {
namespace {

constexpr char settings_name[] = "PrusaSlicer";
constexpr char alpha_settings_name[] = "PrusaSlicer-alpha";
constexpr char flatpak_config[] = ".var/app/com.prusa3d.PrusaSlicer/config";

void add_pair(std::vector<SettingsFolder>& folders, const fs::path& config) {
  folders.push_back({config / settings_name, false});
  folders.push_back({config / alpha_settings_name, true});
}

}  // namespace

std::vector<SettingsFolder> settings_folders() {
  std::vector<SettingsFolder> folders;
  if (auto config = platform::config_home()) add_pair(folders, *config);
  if (auto home = platform::home()) add_pair(folders, *home / flatpak_config);
  return folders;
}

std::optional<fs::path> slicing_settings_folder() {
  auto folders = settings_folders();
  if (folders.empty()) return std::nullopt;
  for (const auto& folder : folders) {
    std::error_code error;
    // Alpha folders are passed over even when they hold the file. The error code keeps an
    // unreadable folder from throwing; it just does not match.
    if (!folder.alpha && fs::is_regular_file(folder.path / "PrusaSlicer.ini", error))
      return folder.path;
  }
  // Without a settings file anywhere, the first candidate is returned unchecked, so a result does
  // not mean that the folder exists.
  return folders.front().path;
}

std::optional<fs::path> console_exe() {
  return tools::find_slicer("prusaslicer");
}

}  // namespace slicing
