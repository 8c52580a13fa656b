// Backups: a ZIP file with a manifest of the library and the model files it names, read here for
// the page, which merges it, and written from the manifest and files the page lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "lib/arg_types.h"
#include "result.h"
#include "sources.h"

namespace shell {
class App;
}

namespace library {
class LibraryState;
}

namespace tools {

struct BackupFile {
  std::uint32_t index =
      0;             // the entry's place in the archive, which `model_import` takes as `entry`
  std::string name;  // with "/" between its parts
};
void to_json(json& out, const BackupFile& file);

struct OpenedBackup {
  std::string manifest;
  std::vector<BackupFile> files;  // in archive order
};
void to_json(json& out, const OpenedBackup& backup);

struct BackupSaved {
  std::string file_name;
  std::uint32_t models = 0;
  std::uint32_t missing = 0;
};
void to_json(json& out, const BackupSaved& saved);

// The most a manifest may declare, and be read to: 256 MiB.
inline constexpr std::uint64_t manifest_limit = 268'435'456;

// The manifest text and the model files a backup lists (under "stls/" and "sidecars/", by the
// member-name rule of packs); symbolic-link and encrypted members are not listed.
Result<OpenedBackup> open_backup(const std::filesystem::path& path);

// Whether `entry` is a place the page may put a file in a backup: under "stls/" or "sidecars/",
// without "..", a backslash, a NUL byte, or an empty or "." part.
bool is_backup_place(std::string_view entry);

// A picked backup's record, or null when the dialog is cancelled.
Result<json> backup_pick(shell::App& app, sources::Granted& granted);
Result<OpenedBackup> backup_open(sources::Granted& granted, const std::string& source);
// Asks where to save, then writes the backup of the models and sliced files found; a `BackupSaved`,
// or null when the dialog is cancelled.
Result<json> backup_export(shell::App& app, library::LibraryState& state,
                           const std::string& manifest, const std::vector<lib::BackupModel>& models,
                           const std::vector<lib::BackupSliced>& sliced,
                           const std::string& suggested);

}  // namespace tools
