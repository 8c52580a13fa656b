#include "shell/scripted_dialogs.h"

#include <cstdlib>
#include <fstream>

#include "json.h"

namespace shell {

// The file is read anew for each dialog, so a test may append answers while the program runs.
std::vector<std::filesystem::path> ScriptedDialogs::next_answer() {
  std::lock_guard guard(mutex_);
  const char* file = std::getenv("CORVANTILE_TEST_DIALOGS");
  if (!file) return {};
  std::ifstream stream(file);
  json script = json::parse(stream, nullptr, false);
  if (!script.is_array() || used_ >= script.size()) return {};
  const json& answer = script[used_++];
  std::vector<std::filesystem::path> paths;
  if (answer.is_string()) paths.emplace_back(answer.get<std::string>());
  if (answer.is_array())
    for (const json& path : answer)
      if (path.is_string()) paths.emplace_back(path.get<std::string>());
  return paths;
}

std::vector<std::filesystem::path> ScriptedDialogs::pick_files(const OpenDialog&) { return next_answer(); }

std::optional<std::filesystem::path> ScriptedDialogs::pick_folder(const FolderDialog&) {
  auto paths = next_answer();
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

std::optional<std::filesystem::path> ScriptedDialogs::save_file(const SaveDialog&) { return pick_folder({}); }

}  // namespace shell
