#include "slicing/ini_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "file_kinds.h"
#include "text.h"
#include "tools/listing_steps.h"

namespace fs = std::filesystem;

namespace slicing {
namespace {

bool is_section_header(std::string_view line) {
  return line.size() > 1 && line.front() == '[' && line.back() == ']';
}

void take_line(std::string_view raw, IniTable& table, std::string& section) {
  std::string line = text::trim_white_space(raw);
  if (line.empty() || line.front() == '#' || line.front() == ';') return;
  if (is_section_header(line)) {
    section = line.substr(1, line.size() - 2);
    table[section];
    return;
  }
  std::size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  std::string key = text::trim_white_space(std::string_view(line).substr(0, equals));
  if (key.empty()) return;
  table[section][key] = text::trim_white_space(std::string_view(line).substr(equals + 1));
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
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !text::is_utf8(bytes)) return std::nullopt;
  return bytes;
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
