/*
 * Names the program's folders by adding the identifier to the platform's base folders, and gives
 * none when a base is unknown.
 */
#include "shell/paths.h"

#include "platform/known_folders.h"

namespace shell {

std::optional<std::filesystem::path> Paths::config_dir() const {
  auto base = platform::config_home();
  if (!base) return std::nullopt;
  return *base / identifier_;
}

std::optional<std::filesystem::path> Paths::data_dir() const {
  auto base = platform::data_home();
  if (!base) return std::nullopt;
  return *base / identifier_;
}

std::optional<std::filesystem::path> Paths::cache_dir() const {
  auto base = platform::cache_home();
  if (!base) return std::nullopt;
  auto folder = *base / identifier_;
  // Config and data folders are only named, but this one is made before it is returned; when that
  // fails, the caller gets none.
  if (!platform::make_private_folder(folder)) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> Paths::resource_dir() const { return platform::program_folder(); }

}  // namespace shell
