/*
 * Converts between GTK's logical pixels and the physical ones of Position, Size and Monitor:
 * getters multiply by the scale factor, setters divide by it. Outer measures also count the window
 * manager's frame, which frame() asks for over X11 and then keeps. On other backends the frame is
 * zero, the position is the work area's corner and a move does nothing but reports success. Calls
 * that need the GdkWindow fail until the window is realized.
 */
#include "shell/gtk/window_geometry.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// Xlib's Status macro would hide the program's Status type.
#undef Status

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace shell::gtk {
namespace {

// How long the window manager gets to tell the frame of a window it has not framed yet.
constexpr std::chrono::milliseconds frame_wait{500};
// At this pace the wait makes about 50 tries at most, and it blocks the calling thread meanwhile.
constexpr std::chrono::milliseconds frame_poll{10};

// GDK gives the work area in logical pixels: 1920 by 1040 at scale 2 becomes 3840 by 2080. No
// monitor gives none.
std::optional<Monitor> monitor_of(GdkMonitor* monitor) {
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  return Monitor{{area.x * scale, area.y * scale, static_cast<std::uint32_t>(area.width * scale),
                  static_cast<std::uint32_t>(area.height * scale)},
                 static_cast<double>(scale)};
}

bool is_x11(GdkWindow* window) { return GDK_IS_X11_WINDOW(window); }

// Reads the property as left, right, top and bottom, in physical pixels; none while it is unset or
// has another shape.
std::optional<std::array<long, 4>> read_frame_extents(Display* display, Window window,
                                                      Atom extents) {
  Atom type;
  int format;
  unsigned long count, left;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type,
                                  &format, &count, &left, &data);
  std::optional<std::array<long, 4>> values;
  // Reading an unset property also returns Success, with type None and no data, so the status
  // alone proves nothing.
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
    // Xlib hands out format 32 values as C longs, 8 bytes each on 64-bit Linux, so reading them as
    // 32-bit integers would mix them up.
    auto* longs = reinterpret_cast<long*>(data);
    values = std::array<long, 4>{longs[0], longs[1], longs[2], longs[3]};
  }
  if (data) XFree(data);
  return values;
}

// Asks the window manager for the frame it gives (or will give) `window` and waits a short while
// for its answer; none when there is no such window manager or it does not answer in time.
std::optional<std::array<long, 4>> x11_frame_extents(GdkWindow* window) {
  GdkScreen* screen = gdk_window_get_screen(window);
  // Without this support no answer would come, and the loop below would waste its whole half
  // second.
  if (!gdk_x11_screen_supports_net_wm_hint(screen,
                                           gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")))
    return std::nullopt;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  Window xid = GDK_WINDOW_XID(window);
  Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  if (auto known = read_frame_extents(display, xid, extents)) return known;
  if (gdk_x11_screen_supports_net_wm_hint(
          screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xid;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // A client message to the root window with these two masks is how a request reaches the window
    // manager.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
  }
  XFlush(display);
  auto deadline = std::chrono::steady_clock::now() + frame_wait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto answered = read_frame_extents(display, xid, extents)) return answered;
    std::this_thread::sleep_for(frame_poll);
  }
  return std::nullopt;
}

// Clamped first because a negative number would wrap: -1 would turn into 4294967295.
std::uint32_t physical(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(logical, 0) * scale);
}

}  // namespace

Result<GdkWindow*> GtkWindowGeometry::gdk_window() const {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!window) return fail("the window is not on the screen yet");
  return window;
}

int GtkWindowGeometry::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

// The first call may block for the whole frame wait; later ones return what it kept, zeros
// included. Call it once the window is realized, since an earlier call keeps a zero frame.
const GtkWindowGeometry::Frame& GtkWindowGeometry::frame() {
  if (frame_) return *frame_;
  // Stored before asking, so each way of getting no answer leaves a frame without edges.
  frame_ = Frame{};
  auto window = gdk_window();
  if (window && is_x11(*window))
    if (auto extents = x11_frame_extents(*window))
      frame_ = Frame{static_cast<int>((*extents)[0]), static_cast<int>((*extents)[1]),
                     static_cast<int>((*extents)[2]), static_cast<int>((*extents)[3])};
  return *frame_;
}

// Fails while there is no GdkWindow; a success holding none means that GDK named no monitor.
Result<std::optional<Monitor>> GtkWindowGeometry::current_monitor() {
  auto window = gdk_window();
  if (!window) return fail(window.error());
  return monitor_of(gdk_display_get_monitor_at_window(gdk_window_get_display(*window), *window));
}

// Needs only the widget's display, so it works before the window is realized. A display without a
// primary monitor gives none.
Result<std::optional<Monitor>> GtkWindowGeometry::primary_monitor() {
  return monitor_of(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_))));
}

Result<Position> GtkWindowGeometry::outer_position() {
  auto window = gdk_window();
  if (!window) return fail(window.error());
  if (!is_x11(*window)) {
    // A Wayland client cannot know where it is: count it at the origin of its work area.
    auto monitor = current_monitor();
    if (!monitor) return fail(monitor.error());
    if (!*monitor) return Position{};
    return Position{(*monitor)->work_area.x, (*monitor)->work_area.y};
  }
  int x = 0, y = 0;
  gdk_window_get_origin(*window, &x, &y);
  // The origin is that of the content and is logical, the frame is physical, so scaling comes
  // first: origin 110 at scale 2 with a left edge of 10 gives 210.
  return Position{x * scale() - frame().left, y * scale() - frame().top};
}

Result<Size> GtkWindowGeometry::outer_size() {
  auto inner = inner_size();
  if (!inner) return inner;
  const Frame& edges = frame();
  // An inner width of 1600 with edges of 10 on both sides gives 1620.
  return Size{inner->width + static_cast<std::uint32_t>(edges.left + edges.right),
              inner->height + static_cast<std::uint32_t>(edges.top + edges.bottom)};
}

Result<Size> GtkWindowGeometry::inner_size() {
  int width = 0, height = 0;
  // This size leaves out the window manager's frame, and it can be read before the window is
  // realized.
  gtk_window_get_size(window_, &width, &height);
  return Size{physical(width, scale()), physical(height, scale())};
}

Status GtkWindowGeometry::set_inner_size(Size size) {
  int factor = scale();
  // Division drops the remainder: 801 at scale 2 asks for 400, which is 800 physical pixels. A
  // size of 1 becomes 0 and is refused, as GTK needs at least 1.
  int width = static_cast<int>(size.width) / factor,
      height = static_cast<int>(size.height) / factor;
  if (width <= 0 || height <= 0) return fail("the window cannot be made that small");
  gtk_window_resize(window_, width, height);
  return done();
}

Status GtkWindowGeometry::set_outer_position(Position position) {
  auto window = gdk_window();
  if (!window) return fail(window.error());
  // Wayland gives clients no way to place their windows, so the call succeeds without a move.
  if (!is_x11(*window)) return done();
  // With the default north-west gravity the window manager puts the frame's corner there.
  gtk_window_move(window_, position.x / scale(), position.y / scale());
  return done();
}

Status GtkWindowGeometry::maximize() {
  // Only a request: the window manager may carry it out later or not at all, so success does not
  // mean the window is maximized already.
  gtk_window_maximize(window_);
  return done();
}

}  // namespace shell::gtk
