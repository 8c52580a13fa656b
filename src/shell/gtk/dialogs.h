// File and folder dialogs of GTK, shown on the main loop for callers on any thread.
#pragma once

#include <gtk/gtk.h>

#include "shell/app.h"

namespace shell::gtk {

class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(GtkWindow* parent);
  ~GtkDialogs() override;
  std::vector<std::filesystem::path> pick_files(const OpenDialog& dialog) override;
  std::optional<std::filesystem::path> pick_folder(const FolderDialog& dialog) override;
  std::optional<std::filesystem::path> save_file(const SaveDialog& dialog) override;

 private:
  GtkWindow* parent_;  // null once the window is gone
};

// "*.[sS][tT][lL]": GTK 3 patterns are case-sensitive, extensions match in any case.
std::string any_case_pattern(std::string_view extension);

}  // namespace shell::gtk
