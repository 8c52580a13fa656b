// The desktop web-view shell as the rest of the program sees it: the application handle that
// commands receive as [app]. A backend (GTK + WebKitGTK, or the command harness) implements it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
#include "result.h"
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

// Window geometry in physical pixels of the monitor.
struct Position {
  std::int32_t x = 0, y = 0;
};
struct Size {
  std::uint32_t width = 0, height = 0;
};
struct Rect {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};
struct Monitor {
  Rect work_area;       // the monitor without panels and task bars
  double scale_factor;  // physical pixels per logical pixel
};

// A window's place on its screen, for fitting it there. Every call can fail with the shell's error
// text; where the windowing system keeps positions to itself, positions are the work area's origin
// and setting one does nothing.
class WindowGeometry {
 public:
  virtual ~WindowGeometry() = default;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<Position> outer_position() = 0;  // frame included
  virtual Result<Size> outer_size() = 0;          // frame included
  virtual Result<Size> inner_size() = 0;
  virtual Status set_inner_size(Size size) = 0;
  virtual Status set_outer_position(Position position) = 0;
  virtual Status maximize() = 0;
};

// One item of the tray icon's menu: an item with an id and a label, or a separator.
struct TrayItem {
  std::string id;
  std::string label;
  bool enabled = true;
  bool separator = false;
};

class App;

struct TrayIconSpec {
  std::string id;
  Bytes icon_png;
  std::string tooltip;
  std::vector<TrayItem> menu;
  std::function<void(App&, std::string_view item_id)> on_menu_item;  // on the main thread
};

// A tray icon the shell keeps for the life of the program.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual Status set_menu(const std::vector<TrayItem>& menu) = 0;
  virtual Status set_tooltip(const std::string& tooltip) = 0;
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
  // The family of the desktop's interface font, which the web view draws "system-ui" in; empty
  // when the shell has none.
  virtual std::string interface_font_family() const { return {}; }

  // The window labelled `label`, or null when there is none.
  virtual WindowGeometry* window(std::string_view /*label*/) { return nullptr; }
  // Unminimizes, shows and focuses the main window; failures are ignored.
  virtual void show_main_window() {}
  // Ends the event loop as closing the main window does. Safe from any thread.
  virtual void quit() {}

  // Builds a tray icon, or fails with the shell's error. A shell without a tray area builds none.
  // NOLINTNEXTLINE(performance-unnecessary-value-param): overriders move the tray description in
  virtual Status build_tray(TrayIconSpec /*spec*/) { return done(); }
  // The tray icon built under `id`, or null.
  virtual TrayIcon* tray(std::string_view /*id*/) { return nullptr; }

  // Shows a desktop notice with exactly this title and body, or fails with the facility's error.
  virtual Status show_notice(const std::string& /*title*/, const std::string& /*body*/) {
    return fail("this shell has no desktop notices");
  }

  const context::AppContext& context() const { return context_; }
  const Paths& paths() const { return paths_; }
  States& states() { return states_; }

 private:
  const context::AppContext& context_;
  Paths paths_{context_.identifier};
  States states_;
};

}  // namespace shell
