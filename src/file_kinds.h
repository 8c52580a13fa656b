// File kinds by extension: the model kinds the library keeps, the names a blob may carry, and the
// packs, backups and shared files the import tells apart. One home for every caller (the library,
// the walk of handed-over files, the pack readers, the slicer's settings).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace file_kinds {

// The text after the last "." of the path's name, as it is written, when the name has a dot past
// its first character and that text is valid UTF-8.
std::optional<std::string> extension_of(const std::filesystem::path& path);

// True when the extension, with A to Z turned into a to z, is `lower_case_extension`.
bool has_extension(const std::filesystem::path& path, std::string_view lower_case_extension);

// The lower-case model kind of a file name (stl, 3mf, obj, ply, amf, stp, step, gcode, bgcode),
// compared without regard to ASCII case; none for any other name. "x.gcode.3mf" is a 3mf.
std::optional<std::string> model_extension(const std::filesystem::path& path);

// True when `extension` is one of those model kinds exactly as written, in lower case: what a
// model reference's `ext` must be.
bool is_model_kind(std::string_view extension);

// An extension a blob's name may end in: 1 to 16 characters of a-z and 0-9, so that no blob name
// can reach outside its folder.
bool is_blob_extension(std::string_view extension);

bool is_zip_file(const std::filesystem::path& path);  // "zip" or a backup: opened as a ZIP
bool is_7z_or_rar(const std::filesystem::path& path);
bool is_pack(const std::filesystem::path& path);  // ZIP, 7z or RAR
bool is_backup_file(const std::filesystem::path& path);
bool is_shared_file(const std::filesystem::path& path);

}  // namespace file_kinds
