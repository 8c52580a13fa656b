// The temporary folders "Opened" and "Unpacked" in the program's cache folder, and their clean-up
// at start-up. Clean-ups look at entries without following links and remove links as links.
#pragma once

#include <filesystem>

#include "result.h"
#include "shell/paths.h"

namespace tools {

// The cache folder joined with "Opened" (not created here).
Result<std::filesystem::path> opened_folder(const shell::Paths& paths);
// The cache folder joined with "Unpacked" (not created here).
Result<std::filesystem::path> unpacked_folder(const shell::Paths& paths);

// Each folder directly in "Opened" that holds exactly one regular file, last modified more than 14
// days ago, goes with that file; everything else stays. Errors are ignored.
void clean_opened(const shell::Paths& paths);
// As `clean_opened`, in `opened` and against `now`.
void clean_opened_at(const std::filesystem::path& opened, std::filesystem::file_time_type now);

// Deletes every file below "Unpacked"; the folders stay. Errors are ignored.
void clean_unpacked(const shell::Paths& paths);

// Deletes every file of the tree below `folder`, links included (never followed); the folders
// stay, empty. Errors are ignored.
void delete_files_below(const std::filesystem::path& folder);

// Whether `path` is itself a folder, not a link to one.
bool is_real_folder(const std::filesystem::path& path);

}  // namespace tools
