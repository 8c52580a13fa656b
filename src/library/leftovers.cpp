/*
 * Deletes the program's own stale temporary files from a library folder. The overload that takes a
 * LibraryState looks up the chosen folder and passes it with the current time to the other, which
 * sweeps the root, then the fixed record folders, then the subfolders of the grouping folders.
 * Each sweep lists one folder without descending, tests names with is_own_temporary_name and
 * measures ages against one shared time. A folder that cannot be opened or listed is skipped.
 */
#include "library/leftovers.h"

#include <algorithm>

#include "library/files.h"
#include "platform/beneath.h"

namespace library {
namespace fs = std::filesystem;
namespace {

constexpr std::int64_t kept_for_ms = std::chrono::milliseconds(std::chrono::hours(24)).count();
// Folders that hold records or blobs directly, and those that hold one such folder per kind or
// per device.
constexpr std::string_view flat_folders[] = {"items", "blobs", "thumbs", "devices"};
constexpr std::string_view folders_of_folders[] = {"printing", "changes"};

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t milliseconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

void remove_old_in(const platform::Folder& folder, std::int64_t now_ms) {
  auto entries = folder.entries();
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (entry.kind != platform::EntryKind::file || !is_own_temporary_name(entry.name)) continue;
    auto facts = folder.facts(entry.name);
    // The age must exceed 86,400,000 ms, so a file changed exactly 24 hours ago stays, as does one
    // dated in the future, whose age is negative.
    if (facts && !facts->is_link && !facts->is_directory && now_ms - facts->modified_ms > kept_for_ms)
      folder.remove_quietly(entry.name);
  }
}

void remove_old_below(const platform::Folder& root, std::string_view relative, std::int64_t now_ms) {
  if (auto folder = root.folder(std::string(relative))) remove_old_in(*folder, now_ms);
}

}  // namespace

bool is_own_temporary_name(std::string_view name) {
  if (!name.starts_with('~') || !name.ends_with(".tmp")) return false;
  // Both affixes matched, so the name has at least 5 characters and the subtraction cannot wrap.
  // "~a.stl.12-3.tmp" gives "a.stl.12-3"; the last dot then splits off "12-3", so the name itself
  // may contain dots.
  std::string_view middle = name.substr(1, name.size() - 5);  // "<name>.<pid>-<counter>"
  auto dot = middle.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view numbers = middle.substr(dot + 1);
  auto dash = numbers.find('-');
  return dash != std::string_view::npos && all_digits(numbers.substr(0, dash)) && all_digits(numbers.substr(dash + 1));
}

void remove_leftovers(const fs::path& root, std::chrono::system_clock::time_point now) {
  auto library = platform::Folder::open(root);
  if (!library) return;
  std::int64_t now_ms = milliseconds(now);
  remove_old_in(*library, now_ms);
  for (auto name : flat_folders) remove_old_below(*library, name, now_ms);
  for (auto name : folders_of_folders) {
    auto parent = library->folder(std::string(name));
    if (!parent) continue;
    auto entries = parent->entries();
    if (!entries) continue;
    for (const auto& entry : *entries)
      if (entry.kind == platform::EntryKind::folder) remove_old_below(*parent, entry.name, now_ms);
  }
}

void remove_leftovers(LibraryState& state) {
  if (auto folder = root(state)) remove_leftovers(*folder, std::chrono::system_clock::now());
}

}  // namespace library
