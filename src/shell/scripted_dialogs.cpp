/*
 * Answers file dialogs from a script: each dialog is first reported and then given the script's
 * next entry. The three kinds of dialog share one position in the script, so its entries must
 * stand in the order the dialogs open, whatever their kind. An empty list of paths is how a cancel
 * comes back from next_answer.
 */
#include "shell/scripted_dialogs.h"

#include <cstdlib>
#include <fstream>

#include "json.h"

namespace shell {

// The file is read anew for each dialog, so a test may append answers while the program runs.
std::vector<std::filesystem::path> ScriptedDialogs::next_answer() {
  // Held while the file is read as well, so two dialogs open at once cannot take the same entry.
  std::lock_guard guard(mutex_);
  const char* file = std::getenv("CORVANTILE_TEST_DIALOGS");
  if (!file) return {};
  std::ifstream stream(file);
  // Without exceptions, text that does not parse gives a value that is no array, so the dialog is
  // cancelled and no entry is used up.
  json script = json::parse(stream, nullptr, false);
  if (!script.is_array() || used_ >= script.size()) return {};
  // The position moves on for null too: with [null, "/a"] the first dialog is cancelled and the
  // second gets "/a".
  const json& answer = script[used_++];
  std::vector<std::filesystem::path> paths;
  if (answer.is_string()) paths.emplace_back(answer.get<std::string>());
  if (answer.is_array())
    for (const json& path : answer)
      if (path.is_string()) paths.emplace_back(path.get<std::string>());
  return paths;
}

void ScriptedDialogs::report(std::string_view kind, const std::string& title, const std::string* suggested,
                             const std::vector<FileFilter>& filters) {
  if (!report_) return;
  json shown_filters = json::array();
  for (const auto& filter : filters) shown_filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  report_({{"kind", kind}, {"title", title}, {"suggested", suggested ? json(*suggested) : json(nullptr)}, {"filters", shown_filters}});
}

std::vector<std::filesystem::path> ScriptedDialogs::pick_files(const OpenDialog& dialog) {
  report("open", dialog.title, nullptr, dialog.filters);
  return next_answer();
}

std::optional<std::filesystem::path> ScriptedDialogs::pick_folder(const FolderDialog& dialog) {
  report("folder", dialog.title, nullptr, {});
  auto paths = next_answer();
  if (paths.empty()) return std::nullopt;
  // An entry with several paths gives only its first here; the others are dropped, as the entry is
  // used up.
  return paths.front();
}

std::optional<std::filesystem::path> ScriptedDialogs::save_file(const SaveDialog& dialog) {
  report("save", dialog.title, &dialog.suggested_name, dialog.filters);
  auto paths = next_answer();
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

}  // namespace shell
