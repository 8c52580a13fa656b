/*
 * Names, hands out and clears the application's temporary folders below its cache directory.
 * Copies opened in other programs are cleared by age, while folders that belong to one run are
 * cleared by whether their lock can be taken. A run's folders are kept in a map behind a mutex,
 * each made at its first request and reused until all are removed. Clean-ups look at the entries
 * themselves and not at link targets, so they do not descend through links, and they pass over
 * single failures.
 */
#include "tools/temp_folders.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <vector>

#include "shell/app.h"
#include "tools/listing_steps.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

constexpr std::chrono::seconds kept_copies_age{1'209'600};  // 14 days

constexpr char no_temporary_folder[] =
    "Corvantile could not make its temporary folder. Check that your home folder can be written to.";

// Only builds the path; nothing is created here, so callers must expect that the folder does not
// exist yet.
Result<fs::path> cache_subfolder(const shell::Paths& paths, std::string_view name) {
  auto cache = paths.cache_dir();
  if (!cache) return fail(no_temporary_folder);
  return *cache / name;
}

bool is_regular_file(const fs::directory_entry& entry) {
  std::error_code error;
  return fs::is_regular_file(entry.symlink_status(error)) && !error;
}

bool is_folder(const fs::directory_entry& entry) {
  std::error_code error;
  return fs::is_directory(entry.symlink_status(error)) && !error;
}

// The lone entry of `folder` when it is a regular file last modified more than 14 days before
// `now` (whole seconds; a time in the future never counts).
std::optional<fs::path> stale_lone_copy(const fs::path& folder, fs::file_time_type now) {
  auto entries = list_folder(folder);
  if (entries.size() != 1 || !is_regular_file(entries[0])) return std::nullopt;
  std::error_code error;
  fs::file_time_type modified = fs::last_write_time(entries[0].path(), error);
  // A future time is ruled out before the subtraction below, which would give a negative age.
  if (error || modified > now) return std::nullopt;
  // The age is cut to whole seconds: 1,209,600.9 seconds count as 1,209,600 and the copy stays,
  // while 1,209,601 seconds let it go.
  if (std::chrono::duration_cast<std::chrono::seconds>(now - modified) <= kept_copies_age)
    return std::nullopt;
  return entries[0].path();
}

}  // namespace

bool is_real_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error)) && !error;
}

Result<fs::path> opened_folder(const shell::Paths& paths) {
  return cache_subfolder(paths, "Opened");
}

Result<fs::path> unpacked_folder(const shell::Paths& paths) {
  return cache_subfolder(paths, "Unpacked");
}

void clean_opened(const shell::Paths& paths) {
  auto opened = opened_folder(paths);
  if (opened) clean_opened_at(*opened, fs::file_time_type::clock::now());
}

void clean_opened_at(const fs::path& opened, fs::file_time_type now) {
  if (!is_real_folder(opened)) return;
  for (const auto& entry : list_folder(opened)) {
    if (!is_folder(entry)) continue;
    auto copy = stale_lone_copy(entry.path(), now);
    std::error_code error;
    // The folder goes only after its copy did. `remove` does not delete a folder with content, so
    // a file that arrived in the meantime survives.
    if (copy && fs::remove(*copy, error)) fs::remove(entry.path(), error);
  }
}

void clean_unpacked(const shell::Paths& paths) {
  if (auto unpacked = unpacked_folder(paths)) remove_abandoned(*unpacked);
}

Result<fs::path> RunFolders::folder(const shell::Paths& paths, std::string_view name) {
  // Held until the return, so two threads asking for the same name cannot both make a folder.
  auto folders = folders_.lock(no_temporary_folder);
  if (!folders) return fail(folders.error());
  if (auto found = (*folders)->find(name); found != (*folders)->end()) return found->second.path();
  auto parent = cache_subfolder(paths, name);
  if (!parent) return fail(parent.error());
  auto made = platform::LockedFolder::make(*parent);
  if (!made) return fail(no_temporary_folder);
  return (*folders)->emplace(std::string(name), std::move(*made)).first->second.path();
}

void RunFolders::remove_all() {
  auto folders = folders_.lock(no_temporary_folder);
  if (!folders) return;
  // Each folder goes while its lock is still held, so no clean-up of another copy meets it half-removed.
  for (const auto& [name, folder] : **folders) remove_tree(folder.path());
  (*folders)->clear();
}

Result<fs::path> run_folder(shell::App& app, std::string_view name) {
  return app.states().manage<RunFolders>().folder(app.paths(), name);
}

void remove_abandoned(const fs::path& parent) {
  if (!is_real_folder(parent)) return;
  for (const auto& entry : list_folder(parent)) {
    std::error_code error;
    if (!is_folder(entry)) {
      // Anything but a real folder goes at once, without a lock; for a link this removes the link
      // and not its target.
      fs::remove(entry.path(), error);
      continue;
    }
    // `lock` lives until the end of the `if` statement, so it is still held while the tree is
    // removed. A folder that gives no lock is left alone.
    if (auto lock = platform::take_abandoned(entry.path())) remove_tree(entry.path());
  }
}

// The first pass also gives the owner access to the folders, without which `remove_all` could stop
// at one it cannot list.
void remove_tree(const fs::path& folder) {
  delete_files_below(folder);
  std::error_code error;
  fs::remove_all(folder, error);
}

void delete_files_below(const fs::path& folder) {
  if (!is_real_folder(folder)) return;
  // A list of folders still to visit takes the place of recursion, so a deeply nested tree does
  // not use up the call stack.
  std::vector<fs::path> to_visit{folder};
  while (!to_visit.empty()) {
    fs::path current = std::move(to_visit.back());
    to_visit.pop_back();
    // An unpack that ended before its members were made readable may have left folders that even
    // their owner cannot list or change; everything below is ours.
    std::error_code ignored;
    fs::permissions(current, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : list_folder(current)) {
      std::error_code error;
      if (is_folder(entry))
        to_visit.push_back(entry.path());
      else
        fs::remove(entry.path(), error);
    }
  }
}

}  // namespace tools
