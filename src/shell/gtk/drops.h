// File drops on the main window. Drags of files from outside the program are taken away from the
// web view, which would otherwise navigate to a dropped file; the page hears of them as the shell's
// drag events, and a finished drop is handed on with its local paths.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "json.h"
#include "shell/application.h"

namespace shell::gtk {

class FileDrops {
 public:
  using Notify = std::function<void(const std::string& event, const json& payload)>;
  using Dropped = std::function<void(DropEvent)>;

  FileDrops(WebKitWebView* view, Notify notify, Dropped dropped);
  FileDrops(const FileDrops&) = delete;
  FileDrops& operator=(const FileDrops&) = delete;

  // A finished drop's text/uri-list at (x, y) in the view's pixels: the local files in it go on.
  void take_uri_list(const char* uri_list, double x, double y);

 private:
  bool on_motion(GdkDragContext* context, int x, int y, guint time);
  void on_leave();
  bool on_drop(GdkDragContext* context, int x, int y, guint time);
  void on_data(GdkDragContext* context, int x, int y, GtkSelectionData* data, guint time);
  bool ours(GdkDragContext* context) const;
  json position(double x, double y) const;

  WebKitWebView* view_;
  Notify notify_;
  Dropped dropped_;
  bool inside_ = false;
  bool leave_pending_ = false;
  bool awaiting_data_ = false;
};

}  // namespace shell::gtk
