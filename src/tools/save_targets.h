// What every save dialog needs: the file name it suggests, made safe for every file system the
// library may travel to, and the completion of the path the user chose.
#pragma once

#include <filesystem>
#include <string>

namespace tools {

// `suggested` without the characters file names may not hold, its white space collapsed, its own
// copy of the extension, its outer dots and spaces and anything past 120 characters, then "." and
// `ext`; "model.<ext>" when nothing is left, "<name> model.<ext>" for a reserved device name.
std::string safe_file_name(const std::string& suggested, const std::string& ext);

// `chosen` with "." and `ext` added to its file name, unless it already ends in that extension
// (any ASCII letter case) or something is already there under the longer name.
std::filesystem::path ensure_extension(const std::filesystem::path& chosen, const std::string& ext);

// The answer of a save whose file could not be written: the system's (or the archive writer's)
// words never reach the user on their own, only inside this sentence.
std::string not_saved(const std::string& system_text);

}  // namespace tools
