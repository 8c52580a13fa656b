// Release versions as the update feed and the program write them: MAJOR.MINOR.PATCH with an
// optional "-" and pre-release part, compared by number, part by part.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updates {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  // The dot-separated parts after "-"; none for a release.
  std::vector<std::string> pre_release;
};

// The version, or none when the text is not MAJOR.MINOR.PATCH[-pre] (no "v", no leading zeros,
// pre-release parts of letters, digits and "-").
std::optional<Version> parse_version(std::string_view text);

// Numbers compare as numbers; a pre-release comes before its release; pre-release parts compare
// one by one, numbers below words, a shorter list first when all its parts are equal.
std::strong_ordering operator<=>(const Version& a, const Version& b);
inline bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }

}  // namespace updates
