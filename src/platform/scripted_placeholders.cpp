/*
 * Answers whether a file counts as a placeholder by looking it up in a JSON list that an
 * environment variable names; an unset variable or a list that cannot be parsed makes the answer
 * false.
 */
#include "platform/scripted_placeholders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "json.h"
#include "platform/placeholders.h"

namespace platform {
namespace {

bool listed_as_online_only(const std::filesystem::path& file) {
  const char* list = std::getenv("CORVANTILE_TEST_ONLINE_ONLY");
  if (!list) return false;
  std::ifstream stream(list);
  json paths = json::parse(stream, nullptr, false);
  if (!paths.is_array()) return false;
  // Both sides are normalized as text alone: "/a/./b" matches "/a/b", but symbolic links are not
  // resolved.
  auto wanted = file.lexically_normal();
  for (const json& path : paths)
    if (path.is_string() && std::filesystem::path(path.get<std::string>()).lexically_normal() == wanted) return true;
  return false;
}

}  // namespace

void use_scripted_placeholders() { set_placeholder_test(listed_as_online_only); }

}  // namespace platform
