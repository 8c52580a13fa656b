// What every save dialog needs: the file name it suggests, made safe for every file system the
// library may travel to, and the completion of the path the user chose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "json.h"
#include "result.h"

namespace shell {
class App;
}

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

// Asks where to save (the one filter `kind` of `ext` files) under the safe form of `suggested`,
// completes the chosen path with `ext` and writes `bytes` there whole: the shown name of the file,
// or null when the dialog is cancelled.
Result<json> save_through_dialog(shell::App& app, const std::string& title, const std::string& suggested,
                                 const std::string& kind, const std::string& ext,
                                 std::span<const std::uint8_t> bytes);

}  // namespace tools
