// Test builds only: file and folder dialogs answered from the JSON file named by
// CORVANTILE_TEST_DIALOGS, a list consumed in order; each answer is null (cancel), a path, or a
// list of paths. When the list is used up, every dialog is cancelled. Each dialog can be reported
// as {"kind", "title", "suggested", "filters"} before it is answered.
#pragma once

#include <functional>
#include <mutex>

#include "json.h"
#include "shell/app.h"

namespace shell {

class ScriptedDialogs : public Dialogs {
 public:
  using Reporter = std::function<void(const json& dialog)>;
  ScriptedDialogs() = default;
  explicit ScriptedDialogs(Reporter report) : report_(std::move(report)) {}

  std::vector<std::filesystem::path> pick_files(const OpenDialog& dialog) override;
  std::optional<std::filesystem::path> pick_folder(const FolderDialog& dialog) override;
  std::optional<std::filesystem::path> save_file(const SaveDialog& dialog) override;

 private:
  std::vector<std::filesystem::path> next_answer();
  void report(std::string_view kind, const std::string& title, const std::string* suggested,
              const std::vector<FileFilter>& filters);
  Reporter report_;
  std::mutex mutex_;
  std::size_t used_ = 0;
};

}  // namespace shell
