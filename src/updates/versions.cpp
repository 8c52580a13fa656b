/*
 * Parses version texts and orders the results. parse_version cuts at the first "-", then splits
 * both sides at dots and checks each part. The ordering relies on those checks: compare_parts
 * ranks numbers by their length, which works only because leading zeros were refused.
 */
#include "updates/versions.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace updates {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The empty test is needed because all_of holds for an empty range.
bool all_digits(std::string_view part) { return !part.empty() && std::all_of(part.begin(), part.end(), is_digit); }

// A number part: digits only, no leading zero except "0" itself.
std::optional<std::uint64_t> number_of(std::string_view part) {
  if (!all_digits(part) || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A number too large for 64 bits fails: 18446744073709551615 is read, one more gives none.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

bool is_pre_release_part(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!is_digit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') return false;
  // Only purely numeric parts are held to the leading-zero rule: "01" is refused, "0" and "01a"
  // pass.
  return !(all_digits(part) && part.size() > 1 && part[0] == '0');
}

// Empty parts are kept, so "1..2" gives three and an empty text one. The callers' part checks then
// refuse them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::strong_ordering compare_parts(const std::string& a, const std::string& b) {
  bool a_number = all_digits(a), b_number = all_digits(b);
  if (a_number && b_number) {
    // Comparing lengths avoids converting, so numbers of any size work: "9" comes before "10" by
    // length, and "19" before "20" by their digits.
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a <=> b;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  // Only the first "-" separates: "1.2.3-rc-1" gives "1.2.3" and the single part "rc-1". Without
  // one, the whole text is the release.
  std::string_view release = text.substr(0, text.find('-'));
  auto numbers = split(release, '.');
  if (numbers.size() != 3) return std::nullopt;
  Version version;
  auto major = number_of(numbers[0]), minor = number_of(numbers[1]), patch = number_of(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  // Equal sizes mean there was no "-". For "1.2.3-" they differ, and the empty part after it is
  // refused below.
  if (release.size() == text.size()) return version;
  for (std::string_view part : split(text.substr(release.size() + 1), '.')) {
    if (!is_pre_release_part(part)) return std::nullopt;
    version.pre_release.emplace_back(part);
  }
  return version;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) return order;
  // The two flags are compared as false before true: 1.0.0-rc has parts, so its false ranks it
  // before 1.0.0. Two releases come out equal.
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() <=> b.pre_release.empty();  // the release after its pre-releases
  return std::lexicographical_compare_three_way(a.pre_release.begin(), a.pre_release.end(), b.pre_release.begin(),
                                                b.pre_release.end(), compare_parts);
}

}  // namespace updates
