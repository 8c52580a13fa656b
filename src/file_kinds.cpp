/*
 * Sorts files by the text after the last dot of their name, without opening them. One function
 * cuts that text out as written, and the path tests build on it, lowering its ASCII case before
 * they compare. The two tests that take a bare extension do no lowering, so "STL" fails both.
 */
#include "file_kinds.h"

#include <algorithm>
#include <array>

#include "text.h"

namespace file_kinds {

std::optional<std::string> extension_of(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  auto dot = name.rfind('.');
  // A dot at place 0 begins a hidden name, so ".zip" has no extension; ".." needs its own test
  // because its last dot is at place 1. "part." passes and gives an empty extension.
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  std::string extension = name.substr(dot + 1);
  if (!text::is_utf8(extension)) return std::nullopt;
  return extension;
}

bool has_extension(const std::filesystem::path& path, std::string_view lower_case_extension) {
  auto found = extension_of(path);
  return found && text::ascii_lower(*found) == lower_case_extension;
}

std::optional<std::string> model_extension(const std::filesystem::path& path) {
  auto extension = extension_of(path);
  if (!extension) return std::nullopt;
  std::string kind = text::ascii_lower(*extension);
  if (!is_model_kind(kind)) return std::nullopt;
  return kind;
}

bool is_model_kind(std::string_view extension) {
  static constexpr std::array<std::string_view, 9> kinds{"stl", "3mf", "obj", "ply", "amf", "stp", "step", "gcode", "bgcode"};
  return std::find(kinds.begin(), kinds.end(), extension) != kinds.end();
}

bool is_blob_extension(std::string_view extension) {
  // The test for empty is needed because all_of answers true for an empty range.
  return !extension.empty() && extension.size() <= 16 &&
         std::all_of(extension.begin(), extension.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

bool is_zip_file(const std::filesystem::path& path) { return has_extension(path, "zip") || is_backup_file(path); }

bool is_7z_or_rar(const std::filesystem::path& path) { return has_extension(path, "7z") || has_extension(path, "rar"); }

// Narrower than is_zip_file: "a.cvbackup" is accepted there but is no pack.
bool is_pack(const std::filesystem::path& path) { return has_extension(path, "zip") || is_7z_or_rar(path); }

bool is_backup_file(const std::filesystem::path& path) { return has_extension(path, "cvbackup"); }

bool is_shared_file(const std::filesystem::path& path) {
  return has_extension(path, "cvpack") || has_extension(path, "cvcollection") || has_extension(path, "cvpreset");
}

}  // namespace file_kinds
