// The main window shows the page's background colour from its first frame: the X window is filled
// with it before GTK draws, the window is painted in it while the page is shown, and the view
// draws it before the page's first frame and until the page has applied its look. The page tells
// each new colour through the script message "pageBackground" (the internals script posts its
// computed background).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "shell/gtk/glib_ptr.h"
#include "shell/page_background.h"

namespace shell::gtk {

class WindowBackground {
 public:
  // Paints `window` and `view` in `color` and hands `changed` each new colour the page tells.
  WindowBackground(GtkWidget* window, WebKitWebView* view, WebKitUserContentManager* content, Rgb color,
                   std::function<void(Rgb)> changed);
  WindowBackground(const WindowBackground&) = delete;
  WindowBackground& operator=(const WindowBackground&) = delete;
  // Whether the page or the plain message in its place is shown; the message keeps the theme's
  // background, on which its text is drawn.
  void page_shown(bool shown);

 private:
  void take(Rgb color);
  void paint(Rgb color);

  GtkWidget* window_;
  WebKitWebView* view_;
  ObjectPtr<GtkCssProvider> css_;
  Rgb color_;
  std::function<void(Rgb)> changed_;
};

}  // namespace shell::gtk
