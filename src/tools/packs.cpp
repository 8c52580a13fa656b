/*
 * Decides which pack members count as models and how they are named and grouped for the page.
 * `member_parts` splits and filters a stored name, and its parts go to `model_of` with a label
 * such as `pack_folder_label` gives. The unpacked size is added up separately, in a total the
 * caller owns.
 */
#include "tools/packs.h"

#include <algorithm>

#include "text.h"

namespace tools {

void to_json(json& out, const ArchiveModel& model) {
  out = json{{"index", model.index}, {"name", model.name}, {"folder", model.folder}};
  if (!model.source.empty()) out["source"] = model.source;
}

void to_json(json& out, const ArchiveListing& listing) {
  out = json{{"models", listing.models}, {"skipped", listing.skipped}};
}

std::optional<std::vector<std::string>> member_parts(std::string_view name) {
  std::string slashed(name);
  for (char& c : slashed)
    if (c == '\\') c = '/';
  // Tested after backslashes are turned, so "parts\" is a folder too.
  if (slashed.ends_with('/')) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= slashed.size()) {
    auto end = slashed.find('/', start);
    if (end == std::string::npos) end = slashed.size();
    // Empty parts are dropped: "/a//b.stl" gives "a" and "b.stl".
    if (end > start) parts.push_back(slashed.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  // The cast keeps UTF-8 bytes from 0x80 up from turning negative and passing for control
  // characters.
  auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  for (const auto& part : parts)
    if (part == ".." || part.starts_with('.') || part == "__MACOSX" || std::any_of(part.begin(), part.end(), control))
      return std::nullopt;
  if (!file_kinds::model_extension(parts.back())) return std::nullopt;
  return parts;
}

std::string pack_folder_label(const std::filesystem::path& pack) {
  std::string stem = pack.filename().stem().string();
  bool blank = stem.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
  if (blank || !text::is_utf8(stem)) return "Archive";
  return stem;
}

ArchiveModel model_of(const std::vector<std::string>& parts, const std::string& label) {
  ArchiveModel model;
  model.name = parts.back();
  model.folder = label;
  // In a pack labelled "dragon", "dragon/arms/left.stl" gets the folder "dragon/arms", not
  // "dragon/dragon/arms".
  std::size_t first = parts.size() >= 2 && parts.front() == label ? 1 : 0;
  for (std::size_t i = first; i + 1 < parts.size(); ++i) model.folder += "/" + parts[i];
  return model;
}

bool add_within_unpack_limit(std::uint64_t& total, std::uint64_t size) {
  // Subtracting from the limit cannot wrap, as adding could; a refused size leaves `total`
  // unchanged.
  if (size > unpack_limit || total > unpack_limit - size) return false;
  total += size;
  return true;
}

}  // namespace tools
