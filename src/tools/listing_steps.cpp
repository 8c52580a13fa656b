/*
 * Holds small steps that turn folder entries, names and archive tool output into lists and values.
 * The two text parsers split lines into fields or trim them before judging them, and
 * `listing_sizes` gives up as a whole on one bad line. `find_appimages` filters what `list_folder`
 * returns. No state is kept here: the names taken so far live in the set that the caller of
 * `unique_zip_names` passes.
 */
#include "tools/listing_steps.h"

#include <string_view>
#include <system_error>

#include "platform/unicode.h"
#include "text.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

// The pieces of `line` between runs of Unicode white space.
std::vector<std::u32string> pieces(std::string_view line) {
  // The last piece is the one being filled. A new one opens only when it has text, so a run of
  // spaces splits once and leading space adds nothing.
  std::vector<std::u32string> out(1);
  for (char32_t c : text::code_points(line)) {
    if (!text::is_white_space(c))
      out.back() += c;
    else if (!out.back().empty())
      out.emplace_back();
  }
  // Trailing white space, or an empty line, leaves one empty piece at the end.
  if (out.back().empty()) out.pop_back();
  return out;
}

// An optional "+", then one or more ASCII digits, within 64 bits.
std::optional<std::uint64_t> unsigned_number(std::u32string_view piece) {
  // Only one sign is taken off, so "+" alone, "++5" and "-5" all give none.
  if (piece.starts_with(U'+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char32_t c : piece) {
    if (c < U'0' || c > U'9') return std::nullopt;
    std::uint64_t digit = c - U'0';
    // Tested before multiplying, as the product could wrap. With `value` at 1844674407370955161, a
    // digit of 5 reaches exactly UINT64_MAX and passes, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

constexpr std::string_view trimmed_away = " \t\r\v\f";

std::string_view trimmed(std::string_view line) {
  auto first = line.find_first_not_of(trimmed_away);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(trimmed_away) - first + 1);
}

}  // namespace

std::vector<fs::directory_entry> list_folder(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // The `error_code` forms report a failure instead of throwing, and entries gathered before it
  // are kept.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(*it);
  return entries;
}

std::vector<fs::path> find_appimages(const fs::path& folder, std::span<const std::string_view> prefixes) {
  std::vector<fs::path> found;
  for (const auto& entry : list_folder(folder)) {
    std::string name = text::ascii_lower(entry.path().filename().native());
    if (!name.ends_with(".appimage")) continue;
    for (std::string_view prefix : prefixes)
      if (name.starts_with(prefix)) {
        found.push_back(entry.path());
        // An entry matching two prefixes is still listed once.
        break;
      }
  }
  return found;
}

std::vector<std::string> unique_zip_names(const std::vector<std::string>& names,
                                          std::set<std::string>& used) {
  std::vector<std::string> unique;
  unique.reserve(names.size());
  for (const std::string& name : names) {
    std::size_t dot = name.rfind('.');
    // A dot in first place starts a hidden name, not an extension: a second ".stl" becomes ".stl
    // (2)", while "a.tar.gz" becomes "a.tar (2).gz".
    bool has_extension = dot != std::string::npos && dot != 0;
    std::string stem = has_extension ? name.substr(0, dot) : name;
    std::string extension = has_extension ? name.substr(dot) : std::string();
    std::string candidate = name;
    // Made-up names are checked and recorded like given ones. From "a.stl", "A.stl" and "a
    // (2).stl" come "a.stl", "A (2).stl" and "a (2) (2).stl".
    for (int n = 2; used.contains(platform::lower_case(candidate)); ++n)
      candidate = stem + " (" + std::to_string(n) + ")" + extension;
    used.insert(platform::lower_case(candidate));
    unique.push_back(std::move(candidate));
  }
  return unique;
}

std::optional<std::vector<std::uint64_t>> listing_sizes(const std::vector<std::string>& lines) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(lines.size());
  for (const std::string& line : lines) {
    auto fields = pieces(line);
    // In "-rw-r--r-- 0 user group 1234 ..." the size is `fields[4]`. One bad line voids the
    // result, so size i always belongs to line i.
    if (fields.size() < 5) return std::nullopt;
    auto size = unsigned_number(fields[4]);
    if (!size) return std::nullopt;
    sizes.push_back(*size);
  }
  return sizes;
}

std::string tool_error_line(std::string_view error_output) {
  constexpr std::string_view delayed_exit = "bsdtar: Error exit delayed from previous errors.";
  // The system's words for error number 0, which the tool appends where no call failed.
  constexpr std::string_view no_cause = ": Success";
  // Without this the text after the final newline would be taken for an empty last line.
  if (error_output.ends_with('\n')) error_output.remove_suffix(1);
  for (;;) {
    auto newline = error_output.rfind('\n');
    std::string_view line = trimmed(newline == std::string_view::npos ? error_output : error_output.substr(newline + 1));
    if (line.ends_with(no_cause)) line.remove_suffix(no_cause.size());
    // Walks backwards past closing lines only; a blank line also ends the search and gives an
    // empty string.
    if (line != delayed_exit) return std::string(line);
    if (newline == std::string_view::npos) return "";
    error_output = error_output.substr(0, newline);
  }
}

}  // namespace tools
