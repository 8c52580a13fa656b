// Steps over a folder listing or a list that the slicer lookup, the ZIP export and the 7z and RAR
// listing share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The entries of `folder` in the order the system lists them; none when it cannot be listed, and
// the listing stops at the first entry that cannot be read.
std::vector<std::filesystem::directory_entry> list_folder(const std::filesystem::path& folder);

// The entries directly in `folder` whose name, lower-cased in ASCII, ends in ".appimage" and begins
// with one of `prefixes` (lower case), in listing order. What they are is not looked at.
std::vector<std::filesystem::path> find_appimages(const std::filesystem::path& folder,
                                                  std::span<const std::string_view> prefixes);

// One name per entry, unique without regard to case: a taken name becomes "stem (n).ext" with n
// from 2. `used` holds the lower-cased names taken so far; the caller makes it empty per export.
std::vector<std::string> unique_zip_names(const std::vector<std::string>& names,
                                          std::set<std::string>& used);

// The fifth white-space-separated field of each line of the archive tool's verbose listing as a
// size; nothing at all when any line has no such field or it is not an unsigned 64-bit number.
std::optional<std::vector<std::uint64_t>> listing_sizes(const std::vector<std::string>& lines);

// The line of the archive tool's error output that says why it failed: the last one, trimmed,
// passing over bsdtar's closing "Error exit delayed from previous errors." that follows the cause,
// without the tail ": Success" the tool adds when no call failed; empty when that line is blank.
std::string tool_error_line(std::string_view error_output);

}  // namespace tools
