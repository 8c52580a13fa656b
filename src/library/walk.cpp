/*
 * Walks a path recursively and gathers the files the library accepts. collect_model_files sorts
 * each folder's entries and calls itself on them with depth + 1, so the depth tells both how far
 * down a path lies and whether it was handed over itself.
 */
#include "library/walk.h"

#include <algorithm>
#include <system_error>

#include "file_kinds.h"
#include "text.h"

namespace library {
namespace fs = std::filesystem;
namespace {

constexpr int deepest_opened_folder = 11;

bool taken(const fs::path& file, int depth) {
  if (file_kinds::model_extension(file) || file_kinds::is_pack(file)) return true;
  return depth == 0 && (file_kinds::is_backup_file(file) || file_kinds::is_shared_file(file));
}

std::vector<fs::path> sorted_entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return entries;
  for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
    // A listing that fails midway still yields the entries read so far.
    if (error) break;
    entries.push_back(listing->path());
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  return entries;
}

bool hidden(const fs::path& entry) {
  std::string name = entry.filename().native();
  // A name that begins with a dot but is not UTF-8 does not count as hidden.
  return !name.empty() && name.front() == '.' && text::is_utf8(name);
}

}  // namespace

void collect_model_files(const fs::path& path, int depth, std::vector<fs::path>& found) {
  std::error_code error;
  auto status = fs::status(path, error);
  if (error || status.type() == fs::file_type::not_found) return;
  // status() follows links, so symlink_status() is needed to spot one. The test also applies at
  // depth 0: a link handed over itself yields nothing.
  if (fs::is_symlink(fs::symlink_status(path, error)) || error) return;
  if (fs::is_directory(status)) {
    if (depth > deepest_opened_folder) return;
    for (const auto& entry : sorted_entries(path))
      if (!hidden(entry)) collect_model_files(entry, depth + 1, found);
    return;
  }
  if (taken(path, depth)) found.push_back(path);
}

}  // namespace library
