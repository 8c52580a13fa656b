// The temporary folders "Opened" and "Unpacked" in the program's cache folder, each running copy's
// own folders inside "Unpacked", "Slicing" and "Sending", and their clean-up at start-up.
// Clean-ups look at entries without following links and remove links as links.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "guarded.h"
#include "platform/locked_folder.h"
#include "result.h"
#include "shell/paths.h"

namespace shell {
class App;
}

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

// Clears "Unpacked" of what no running copy uses (`remove_abandoned`). Errors are ignored.
void clean_unpacked(const shell::Paths& paths);

// This run's own folders inside the temporary folders that copies share ("Unpacked", "Slicing",
// "Sending"), each made and locked at its first use and held until the program ends: another
// copy's clean-up never takes them. A managed state.
class RunFolders {
 public:
  // This run's folder inside the temporary folder `name`.
  Result<std::filesystem::path> folder(const shell::Paths& paths, std::string_view name);
  // Removes this run's folders with what they hold; at the close, once no task uses them.
  void remove_all();

 private:
  Guarded<std::map<std::string, platform::LockedFolder, std::less<>>> folders_;
};

// This run's folder inside the temporary folder `name`.
Result<std::filesystem::path> run_folder(shell::App& app, std::string_view name);

// Removes what lies directly in `parent` that no running copy uses: its files and links, and each
// folder whose lock can be taken, with everything in it. Errors are ignored.
void remove_abandoned(const std::filesystem::path& parent);

// Removes `folder` and everything below it, links as links, also parts its owner could not list.
// Errors are ignored.
void remove_tree(const std::filesystem::path& folder);

// Deletes every file of the tree below `folder`, links included (never followed); the folders
// stay, empty. Errors are ignored.
void delete_files_below(const std::filesystem::path& folder);

// Whether `path` is itself a folder, not a link to one.
bool is_real_folder(const std::filesystem::path& path);

}  // namespace tools
