// The main window's geometry through GDK, in physical pixels.
#pragma once

#include <gtk/gtk.h>

#include "shell/app.h"

namespace shell::gtk {

// Used on the main thread. On X11 the frame comes from the window manager's _NET_FRAME_EXTENTS,
// asked for and awaited briefly; on Wayland positions are not known to clients, so only the size
// and maximizing apply.
class GtkWindowGeometry : public WindowGeometry {
 public:
  explicit GtkWindowGeometry(GtkWindow* window) : window_(window) {}

  Result<std::optional<Monitor>> current_monitor() override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<Position> outer_position() override;
  Result<Size> outer_size() override;
  Result<Size> inner_size() override;
  Status set_inner_size(Size size) override;
  Status set_outer_position(Position position) override;
  Status maximize() override;

 private:
  struct Frame {
    int left = 0, right = 0, top = 0, bottom = 0;  // physical pixels
  };
  Result<GdkWindow*> gdk_window() const;
  int scale() const;
  const Frame& frame();

  GtkWindow* window_;
  std::optional<Frame> frame_;
};

}  // namespace shell::gtk
