/*
 * Parses ini text into sections and reads ini files as UTF-8 text. parse_ini cuts the text at line
 * feeds and hands each line to take_line, which keeps the current section from one line to the
 * next. Reading and parsing are separate steps: read_ini_files returns whole texts, leaving out
 * those that read_utf8_file refuses.
 */
#include "slicing/ini_files.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "file_kinds.h"
#include "text.h"
#include "tools/listing_steps.h"

namespace fs = std::filesystem;

namespace slicing {
namespace {

// The range from tab to carriage return includes the "\r" of a Windows line end, so trimming a
// line removes it.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// `text` without white space at either end; Unicode's rules are needed only past an ASCII edge.
std::string trimmed(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  // A byte past ASCII at an edge may belong to a wider space such as U+00A0, which the loops above
  // cannot recognise.
  if (!text.empty() && (!is_ascii(text.front()) || !is_ascii(text.back()))) return text::trim_white_space(text);
  return std::string(text);
}

bool is_section_header(std::string_view line) {
  return line.size() > 1 && line.front() == '[' && line.back() == ']';
}

void take_line(std::string_view raw, IniTable& table, std::string& section) {
  std::string line = trimmed(raw);
  if (line.empty() || line.front() == '#' || line.front() == ';') return;
  if (is_section_header(line)) {
    section = line.substr(1, line.size() - 2);
    // The lookup creates the section, so a header without keys still appears in the table; a
    // repeated header goes on with the earlier section.
    table[section];
    return;
  }
  std::size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  std::string key = trimmed(std::string_view(line).substr(0, equals));
  if (key.empty()) return;
  // Only the first "=" divides the line: "a = b = c" gives the key "a" the value "b = c".
  table[section].insert_or_assign(std::move(key), trimmed(std::string_view(line).substr(equals + 1)));
}

}  // namespace

IniTable parse_ini(std::string_view text) {
  IniTable table;
  std::string section;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    take_line(text.substr(0, end), table, section);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return table;
}

std::optional<std::string> read_utf8_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || error) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  // Copying an empty file sets the fail state of the output stream, not of the file, so an empty
  // file does not count as a read error.
  if (file.bad() || !text::is_utf8(bytes.view())) return std::nullopt;
  return std::move(bytes).str();
}

std::vector<std::string> read_ini_files(const fs::path& folder) {
  std::vector<std::string> texts;
  for (const auto& entry : tools::list_folder(folder)) {
    if (!file_kinds::has_extension(entry.path(), "ini")) continue;
    if (auto text = read_utf8_file(entry.path())) texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace slicing
