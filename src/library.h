// The library folder, its settings and the files inside it. The module's other parts live in
// src/library/: files.h (the file layer and its commands), blobs.h (blob import and model intake),
// walk.h (the walk of handed-over folders).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "guarded.h"
#include "json.h"
#include "result.h"

namespace shell {
class App;
}

namespace library {

inline constexpr char settings_unavailable[] = "settings are unavailable";

// What belongs to this computer rather than to the shared library: kept in settings.json.
struct Settings {
  std::optional<std::string> library_folder;
  std::optional<std::string> device_id;
  std::map<std::string, std::string> links;  // link id → folder, in byte order of the ids
};

// settings.json exactly as it is written: the three keys in order, two-space indentation, no final
// line feed.
std::string settings_text(const Settings& settings);
// The settings of a settings.json text; none when it is not exactly such a record (not UTF-8, not
// JSON, a value of the wrong type, a key twice, anything after the object).
std::optional<Settings> parse_settings(std::string_view text);

// What start-up found in settings.json.
struct LoadedSettings {
  Result<std::filesystem::path> file;  // settings.json, or why its folder is unknown
  Settings settings;
  bool unreadable = false;  // a file is there but could not be used
};

// The managed library state: the settings and the folder `library_choose` left waiting, each behind
// its own lock. Lock order: settings before the waiting folder.
class LibraryState {
 public:
  explicit LibraryState(LoadedSettings loaded);

  Guarded<Settings> settings;
  Guarded<std::optional<std::filesystem::path>> waiting_folder;

  const Result<std::filesystem::path>& settings_file() const { return settings_file_; }
  // True once: the first save after start-up found an unusable settings.json and must keep it.
  bool take_unreadable() { return unreadable_.exchange(false); }
  void keep_unreadable() { unreadable_ = true; }

 private:
  Result<std::filesystem::path> settings_file_;
  std::atomic<bool> unreadable_;
};

// The path of settings.json, or the sentence that says its folder is unknown.
Result<std::filesystem::path> settings_path(const shell::App& app);
// Reads settings.json once at set-up; anything unusable gives empty settings and leaves the file
// as it is.
LoadedSettings load_settings(const shell::App& app);

}  // namespace library
