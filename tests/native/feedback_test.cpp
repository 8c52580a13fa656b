// The diagnostics report is written through a temporary sibling: a write that fails at any step
// keeps the report saved before.
#include <gtest/gtest.h>

#include "failing_steps.h"
#include "feedback.h"
#include "scratch_folder.h"
#include "test_app.h"

namespace {

// A save dialog that answers one path.
class SaveTo : public shell::Dialogs {
 public:
  explicit SaveTo(std::filesystem::path path) : path_(std::move(path)) {}
  std::vector<std::filesystem::path> pick_files(const shell::OpenDialog&) override { return {}; }
  std::optional<std::filesystem::path> pick_folder(const shell::FolderDialog&) override { return std::nullopt; }
  std::optional<std::filesystem::path> save_file(const shell::SaveDialog&) override { return path_; }

 private:
  std::filesystem::path path_;
};

// Hands save_report the target path without a user. The dialogs are a member returned by
// reference, so they live as long as the app.
class SavingApp : public TestApp {
 public:
  explicit SavingApp(std::filesystem::path path) : dialogs_(std::move(path)) {}
  shell::Dialogs& dialogs() override { return dialogs_; }

 private:
  SaveTo dialogs_;
};

TEST(DiagnosticsSave, KeepsTheEarlierReportWhenAWriteStepFails) {
  auto folder = fresh_folder("diagnostics-save");
  auto target = folder / "report.txt";
  write_text(target, "the report saved before");
  SavingApp app(target);
  // The target is written once, before the loop, so each round also proves that the rounds before
  // it left the report alone.
  for (const char* step : {"open", "write", "flush", "rename"}) {
    auto saved = feedback::save_report(app, "a new report", "report", FailingSteps(step));
    ASSERT_FALSE(saved) << step;
    // The step's own error follows a fixed prefix, as in "The report could not be saved: open
    // failed".
    EXPECT_EQ(saved.error(), std::string("The report could not be saved: ") + step + " failed");
    EXPECT_EQ(read_text(target), "the report saved before") << step;
    // A temporary sibling that was not cleaned up would show here as a second name.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"report.txt"}) << step;
  }
}

}  // namespace
