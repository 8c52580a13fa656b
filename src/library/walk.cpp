#include "library/walk.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "library/blobs.h"
#include "text.h"

namespace library {
namespace fs = std::filesystem;
namespace {

constexpr int deepest_opened_folder = 11;

bool extension_is_one_of(const std::optional<std::string>& extension, std::initializer_list<std::string_view> kinds) {
  return extension && std::find(kinds.begin(), kinds.end(), text::ascii_lower(*extension)) != kinds.end();
}

bool taken(const fs::path& file, int depth) {
  if (model_extension(file)) return true;
  auto extension = extension_of(file);
  if (extension_is_one_of(extension, {"zip", "7z", "rar"})) return true;
  return depth == 0 && extension_is_one_of(extension, {"cvbackup", "cvpack", "cvcollection", "cvpreset"});
}

std::vector<fs::path> sorted_entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return entries;
  for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
    if (error) break;
    entries.push_back(listing->path());
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  return entries;
}

bool hidden(const fs::path& entry) {
  std::string name = entry.filename().native();
  return !name.empty() && name.front() == '.' && text::is_utf8(name);
}

}  // namespace

std::optional<std::string> extension_of(const fs::path& path) {
  std::string name = path.filename().native();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  std::string extension = name.substr(dot + 1);
  if (!text::is_utf8(extension)) return std::nullopt;
  return extension;
}

void collect_model_files(const fs::path& path, int depth, std::vector<fs::path>& found) {
  std::error_code error;
  auto status = fs::status(path, error);
  if (error || status.type() == fs::file_type::not_found) return;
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
