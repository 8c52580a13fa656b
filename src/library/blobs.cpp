#include "library/blobs.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "library/walk.h"
#include "text.h"

namespace library {
namespace fs = std::filesystem;

std::optional<std::string> model_extension(const fs::path& path) {
  static constexpr std::array<std::string_view, 9> kinds{"stl", "3mf", "obj", "ply", "amf", "stp", "step", "gcode", "bgcode"};
  auto extension = extension_of(path);
  if (!extension) return std::nullopt;
  std::string kind = text::ascii_lower(*extension);
  if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return std::nullopt;
  return kind;
}

}  // namespace library
