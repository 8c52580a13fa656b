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
// Writes settings.json atomically. Called with the settings lock held. Settings without a device id
// take the one settings.json holds now (`stored_device_id`) first, so a save never takes away the
// id another running copy stored. Before the first save over an unusable file, that file is kept as
// settings.json.unreadable.
Status save_settings(LibraryState& state, Settings& settings);
// The device id settings.json holds now, which another running copy of the program may have
// written since start-up; none when the file has none or cannot be used.
std::optional<std::string> stored_device_id(const LibraryState& state);

// The folder `library_choose` found models in, offered to be shown where it is.
struct FolderOffer {
  std::string path;
  std::uint32_t models = 0;  // at most 500
  bool more = false;         // the count stopped at 500
  std::optional<std::string> default_library;
};

// The answer of every library command but `computer_name`.
struct LibraryInfo {
  std::optional<std::string> folder;
  std::optional<std::string> device_id;
  bool folder_exists = false;
  std::optional<FolderOffer> offer;
};
void to_json(json& out, const LibraryInfo& info);

// The library folder for a picked folder: the folder itself when it holds the marker or nothing
// but ignorable entries, else a new "Corvantile Library" inside it.
std::filesystem::path choose_root(const std::filesystem::path& folder);
// Model files in a folder and down to 8 levels below it, stopping at 500.
std::uint32_t count_models(const std::filesystem::path& folder);
// Documents/Corvantile Library; none without a Documents folder.
std::optional<std::filesystem::path> default_folder();
// A folder whose name begins with "." or that holds a library's marker.
bool skip_folder(const std::filesystem::path& folder);

Result<LibraryInfo> library_info(LibraryState& state);
Result<LibraryInfo> library_choose(shell::App& app, LibraryState& state);
Result<LibraryInfo> library_use_picked(shell::App& app, LibraryState& state);
Result<LibraryInfo> library_use_default(shell::App& app, LibraryState& state);
Result<LibraryInfo> library_forget(shell::App& app, LibraryState& state);
Result<LibraryInfo> library_set_device(shell::App& app, LibraryState& state, const std::string& device_id);
std::string computer_name();

}  // namespace library
