/*
 * Turns suggested names into usable file names and saves bytes where the user chooses.
 * `save_through_dialog` runs the whole path: clean the name, ask, complete the extension, write
 * atomically, return the name shown. Names are handled as code points, so cutting never splits a
 * UTF-8 character.
 */
#include "tools/save_targets.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "file_kinds.h"
#include "library/files.h"
#include "shell/app.h"
#include "text.h"

namespace tools {
namespace fs = std::filesystem;
namespace {

// Counted in code points and without the extension.
constexpr std::size_t longest_name = 120;

// The words of `name`, split at Unicode white space, joined by one space.
std::u32string collapse_white_space(const std::u32string& name) {
  std::u32string out;
  bool space = false;
  for (char32_t c : name) {
    if (text::is_white_space(c)) {
      // A space is only noted here and written before the next word, so none appears at either
      // end.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(U' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

std::u32string trim_dots_and_spaces(const std::u32string& name) {
  auto outer = [](char32_t c) { return c == U'.' || c == U' '; };
  auto first = std::find_if_not(name.begin(), name.end(), outer);
  // `base()` points just past the last kept character. For a name of only dots and spaces `first`
  // is the end and `last` the beginning, hence the comparison.
  auto last = std::find_if_not(name.rbegin(), name.rend(), outer).base();
  return first < last ? std::u32string(first, last) : std::u32string();
}

bool ends_with_extension(const std::u32string& name, const std::u32string& ending) {
  // A name that is nothing but the ending is left whole: ".stl" later loses its dot and becomes
  // "stl.stl".
  if (name.size() <= ending.size()) return false;
  auto lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; };
  return std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [&](char32_t a, char32_t b) { return lower(a) == lower(b); });
}

// CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9 in any ASCII letter case: names some file
// systems keep for devices.
bool reserved_device_name(const std::string& name) {
  static constexpr std::array<std::string_view, 4> devices{"con", "prn", "aux", "nul"};
  std::string lower = text::ascii_lower(name);
  if (std::find(devices.begin(), devices.end(), lower) != devices.end()) return true;
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '0' && lower[3] <= '9';
}

}  // namespace

std::string safe_file_name(const std::string& suggested, const std::string& ext) {
  std::u32string name = text::code_points(suggested);
  // Reserved characters become spaces before collapsing, so several in a row leave one gap.
  std::replace_if(name.begin(), name.end(), text::is_reserved_in_file_names, U' ');
  name = collapse_white_space(name);
  std::u32string ending = text::code_points("." + ext);
  // Taken off so it is not doubled: "Gear.STL" with "stl" gives "Gear.stl".
  if (ends_with_extension(name, ending)) name.resize(name.size() - ending.size());
  name = trim_dots_and_spaces(name);
  // Trimmed again because the cut may end on a dot or space.
  name = trim_dots_and_spaces(name.substr(0, longest_name));
  if (name.empty()) return "model." + ext;
  std::string kept = text::utf8_of(name);
  // Tested without the extension, as "con.stl" is reserved too; it becomes "con model.stl".
  if (reserved_device_name(kept)) return kept + " model." + ext;
  return kept + "." + ext;
}

fs::path ensure_extension(const fs::path& chosen, const std::string& ext) {
  if (file_kinds::has_extension(chosen, text::ascii_lower(ext))) return chosen;
  // Added, not swapped: "table.v2" becomes "table.v2.csv".
  fs::path longer = chosen.native() + "." + ext;
  std::error_code error;
  // The user did not choose the longer name, so an existing entry there is not replaced and the
  // chosen name stands. `symlink_status` also sees a link whose target is gone.
  if (fs::exists(fs::symlink_status(longer, error))) return chosen;
  return longer;
}

std::string not_saved(const std::string& system_text) { return "The file could not be saved: " + system_text; }

Result<json> save_through_dialog(shell::App& app, const std::string& title, const std::string& suggested,
                                 const std::string& kind, const std::string& ext,
                                 std::span<const std::uint8_t> bytes) {
  auto chosen = app.dialogs().save_file({title, safe_file_name(suggested, ext), {{kind, {ext}}}});
  if (!chosen) return json(nullptr);
  // The completed path is used for both the write and the returned name, so the page shows the
  // file that was really made.
  fs::path target = ensure_extension(*chosen, ext);
  if (auto written = library::write_atomic(target, bytes); !written) return fail(not_saved(written.error()));
  return json(text::shown_file_name(target));
}

}  // namespace tools
