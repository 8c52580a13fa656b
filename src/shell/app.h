// The desktop web-view shell as the rest of the program sees it: the application handle that
// commands receive as [app]. A backend (GTK + WebKitGTK, or the command harness) implements it.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include "json.h"
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "context/context.h"
#include "shell/paths.h"

namespace shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; matched in any letter case
};

struct OpenDialog {
  std::string title;
  std::vector<FileFilter> filters;
  bool multiple = false;
};

struct FolderDialog {
  std::string title;
};

struct SaveDialog {
  std::string title;
  std::string suggested_name;
  std::vector<FileFilter> filters;
};

// Native file and folder dialogs. Called from task threads; each call waits until the user closes
// the dialog. An empty answer means the user cancelled.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::vector<std::filesystem::path> pick_files(const OpenDialog& dialog) = 0;
  virtual std::optional<std::filesystem::path> pick_folder(const FolderDialog& dialog) = 0;
  virtual std::optional<std::filesystem::path> save_file(const SaveDialog& dialog) = 0;
};

// Managed state: one value of each kind for the life of the process, looked up by its kind.
class States {
 public:
  template <typename T, typename... Args>
  T& manage(Args&&... args) {
    std::lock_guard guard(mutex_);
    auto& slot = values_[typeid(T)];
    if (!slot) slot = std::make_shared<T>(std::forward<Args>(args)...);
    return *static_cast<T*>(slot.get());
  }

  template <typename T>
  T* get() {
    std::lock_guard guard(mutex_);
    auto found = values_.find(typeid(T));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

class App {
 public:
  explicit App(const context::AppContext& context) : context_(context) {}
  virtual ~App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Sends a named event to the page's listeners. Safe from any thread; an event nobody listens
  // to is dropped.
  virtual void emit(std::string_view event, const json& payload) = 0;
  virtual Dialogs& dialogs() = 0;
  // The web view engine's version text, "unknown" when it cannot be read.
  virtual std::string webview_version() const = 0;

  const context::AppContext& context() const { return context_; }
  const Paths& paths() const { return paths_; }
  States& states() { return states_; }

 private:
  const context::AppContext& context_;
  Paths paths_{context_.identifier};
  States states_;
};

}  // namespace shell
