/*
 * Reports file drags from outside to the page and hands finished drops to the program. The signal
 * handlers share three flags: inside_ says the page has been told of an enter, leave_pending_ that
 * a leave waits to be confirmed, awaiting_data_ that a drop has asked for its file list. A drop
 * only requests the data; its arrival leads to take_uri_list, which calls notify_ and then
 * dropped_.
 */
#include "shell/gtk/drops.h"

#include <memory>

#include "shell/gtk/callbacks.h"
#include "text.h"

namespace shell::gtk {
namespace {

constexpr char uri_list[] = "text/uri-list";

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string(uri_list); }

// Null text counts as an empty list. URIs are percent-decoded, so "a%20b.stl" gives "a b.stl"; one
// that names no local file converts to null and is skipped.
std::vector<std::filesystem::path> local_files(const char* list) {
  std::vector<std::filesystem::path> paths;
  std::unique_ptr<gchar*, decltype(&g_strfreev)> uris(g_uri_list_extract_uris(list ? list : ""), g_strfreev);
  for (gchar** uri = uris.get(); uri && *uri; ++uri) {
    std::unique_ptr<gchar, decltype(&g_free)> file(g_filename_from_uri(*uri, nullptr, nullptr), g_free);
    if (file) paths.emplace_back(file.get());
  }
  return paths;
}

}  // namespace

// The handlers keep a bare `this` and are not disconnected here, so the object has to outlive the
// view.
FileDrops::FileDrops(WebKitWebView* view, Notify notify, Dropped dropped)
    : view_(view), notify_(std::move(notify)), dropped_(std::move(dropped)) {
  // Connected handlers run before the web view's own class handlers; answering TRUE (or stopping
  // the emission) keeps a file drag from ever reaching the view.
  g_signal_connect(view, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self) -> gboolean {
                     return guarded("a drag over the window",
                                    [&] { return static_cast<FileDrops*>(self)->on_motion(context, x, y, time); }, false);
                   }),
                   this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, guint, gpointer self) {
                     auto* drops = static_cast<FileDrops*>(self);
                     if (!drops->inside_ || !drops->ours(context)) return;
                     // This signal has no answer to return, so stopping the emission is what holds
                     // it back from the view.
                     g_signal_stop_emission_by_name(widget, "drag-leave");
                     guarded("a drag leaving the window", [&] { drops->on_leave(); });
                   }),
                   this);
  g_signal_connect(view, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self) -> gboolean {
                     return guarded("a drop on the window",
                                    [&] { return static_cast<FileDrops*>(self)->on_drop(context, x, y, time); }, false);
                   }),
                   this);
  g_signal_connect(view, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                                  guint, guint time, gpointer self) {
                     auto* drops = static_cast<FileDrops*>(self);
                     // Data that on_drop did not ask for belongs to the web view's own drag
                     // handling and has to reach it.
                     if (!drops->awaiting_data_) return;
                     g_signal_stop_emission_by_name(widget, "drag-data-received");
                     guarded("a dropped file list", [&] { drops->on_data(context, x, y, data, time); });
                   }),
                   this);
}

// Only files dragged in from outside: a drag that starts inside the page stays the page's.
bool FileDrops::ours(GdkDragContext* context) const {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  return false;
}

json FileDrops::position(double x, double y) const {
  // Dividing by the zoom turns view pixels into page coordinates: at zoom 2, x = 300 becomes 150.
  // A zoom of 0 or less would spoil the division and counts as 1.
  double zoom = webkit_web_view_get_zoom_level(view_);
  if (zoom <= 0) zoom = 1;
  return json{{"x", x / zoom}, {"y", y / zoom}};
}

bool FileDrops::on_motion(GdkDragContext* context, int x, int y, guint time) {
  if (!ours(context)) return FALSE;
  // A drag that moves again has not left, so a waiting leave is called off.
  leave_pending_ = false;
  notify_(inside_ ? "shell:drag-over" : "shell:drag-enter", position(x, y));
  inside_ = true;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// GTK sends a leave just before every drop: the page hears of the leave only when no drop follows
// in the same turn of the loop.
void FileDrops::on_leave() {
  leave_pending_ = true;
  // By the time this runs, on_drop has had its chance to clear the flag. Several leaves may queue
  // several callbacks; the first reports and the rest find the flag cleared.
  g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* drops = static_cast<FileDrops*>(self);
        if (drops->leave_pending_) {
          drops->leave_pending_ = false;
          drops->inside_ = false;
          guarded("a drag leaving the window", [&] { drops->notify_("shell:drag-leave", json::object()); });
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

bool FileDrops::on_drop(GdkDragContext* context, int, int, guint time) {
  if (!ours(context)) return FALSE;
  leave_pending_ = false;
  inside_ = false;
  // Set before the request, so that the answer is recognised however soon it arrives.
  awaiting_data_ = true;
  gtk_drag_get_data(GTK_WIDGET(view_), context, uri_list_atom(), time);
  return TRUE;
}

void FileDrops::on_data(GdkDragContext* context, int x, int y, GtkSelectionData* data, guint time) {
  awaiting_data_ = false;
  const guchar* bytes = gtk_selection_data_get_data(data);
  gint length = gtk_selection_data_get_length(data);
  // A failed transfer has a negative length and is read as an empty list. The copy stays valid
  // after the drag is finished.
  std::string list = bytes && length > 0 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)) : "";
  gtk_drag_finish(context, TRUE, FALSE, time);
  take_uri_list(list.c_str(), x, y);
}

void FileDrops::take_uri_list(const char* list, double x, double y) {
  // The program gets the exact paths and the position in view pixels. The page gets the
  // zoom-corrected position and lossy text, since JSON needs UTF-8 and a file name may hold other
  // bytes.
  DropEvent drop{local_files(list), x, y};
  json paths = json::array();
  for (const auto& path : drop.paths) paths.push_back(text::lossy_utf8(path.native()));
  json payload = position(x, y);
  payload["paths"] = std::move(paths);
  notify_("shell:drag-drop", payload);
  dropped_(std::move(drop));
}

}  // namespace shell::gtk
