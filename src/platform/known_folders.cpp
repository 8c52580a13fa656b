/*
 * Finds the user's folders from environment variables, with fallbacks below the home folder, and
 * reads the Documents folder from the user-dirs file in the configuration folder. Apart from
 * `make_private_folder`, the lookups create nothing and do not check that a folder exists.
 */
#include "platform/known_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;
namespace {

// An unset, empty or relative value counts as missing, so a result never depends on the current
// directory.
std::optional<fs::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> xdg_home(const char* variable, const char* fallback) {
  // HOME is needed only for the fallback; a usable variable works without it.
  if (auto set = absolute_from_env(variable)) return set;
  auto base = home();
  if (!base) return std::nullopt;
  return *base / fallback;
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs: a quoted path that may begin with "$HOME/".
std::optional<fs::path> documents_from_user_dirs(const fs::path& home_folder) {
  auto config = config_home();
  if (!config) return std::nullopt;
  std::ifstream file(*config / "user-dirs.dirs");
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with(key) || line.back() != '"') continue;
    // The key holds the opening quote, and the last character is the closing one. For
    // XDG_DOCUMENTS_DIR="$HOME/Papers", 32 characters with a key of 19, this takes 12 characters,
    // "$HOME/Papers", and the next line turns them into "Papers" below the home folder.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME/")) return home_folder / value.substr(6);
    if (value.starts_with("/")) return fs::path(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> home() { return absolute_from_env("HOME"); }
std::optional<fs::path> config_home() { return xdg_home("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> data_home() { return xdg_home("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> cache_home() { return xdg_home("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> documents() {
  auto base = home();
  if (!base) return std::nullopt;
  if (auto named = documents_from_user_dirs(*base)) return named;
  return *base / "Documents";
}

std::optional<fs::path> program_folder() {
  std::error_code error;
  auto program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return program.parent_path();
}

bool make_private_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  // An existing folder is no error for `create_directories`, so it gets the mode below too.
  // Parents made on the way keep their default mode.
  if (error || !fs::is_directory(folder, error)) return false;
  return ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace platform
