#include "slicing/ini_files.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "file_kinds.h"
#include "text.h"
#include "tools/listing_steps.h"

namespace fs = std::filesystem;

namespace slicing {
namespace {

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
    if (!file_kinds::has_extension(entry.path(), "ini")) continue;
    if (auto text = read_utf8_file(entry.path())) texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace slicing
