#include "slicing/ini_files.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "text.h"
#include "tools/listing_steps.h"

namespace fs = std::filesystem;

namespace slicing {
namespace {

// The part of the name after its last dot; none without a dot or when the only dot leads.
std::optional<std::string> extension_of(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_ini(const std::string& name) {
  auto extension = extension_of(name);
  if (!extension || extension->size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if ((*extension)[i] != "ini"[i] && (*extension)[i] != "INI"[i]) return false;
  return true;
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

}  // namespace

std::vector<std::string> read_ini_files(const fs::path& folder) {
  std::vector<std::string> texts;
  for (const auto& entry : tools::list_folder(folder)) {
    if (!is_ini(entry.path().filename().string())) continue;
    if (auto text = read_utf8_file(entry.path())) texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace slicing
