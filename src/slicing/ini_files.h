// Reading the preset files of a slicer's settings folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slicing {

// Keys and values of one section.
using IniSection = std::map<std::string, std::string, std::less<>>;
// Sections by name; keys before the first header belong to the section named "".
using IniTable = std::map<std::string, IniSection, std::less<>>;

// The sections of an ini text. Lines are trimmed; empty lines, comments ("#" or ";" first) and
// lines without a key before their first "=" are skipped. A value is taken as written, without
// unquoting; a later key replaces an earlier one in its section. Never fails.
IniTable parse_ini(std::string_view text);

// The text of a regular file (links followed) that is valid UTF-8; none otherwise.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// The texts of the files directly in `folder` whose extension is "ini" in any ASCII case, in
// listing order. Folders, unreadable files and files that are not valid UTF-8 are skipped.
std::vector<std::string> read_ini_files(const std::filesystem::path& folder);

}  // namespace slicing
