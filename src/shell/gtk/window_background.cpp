/*
 * Keeps the current colour in color_ and paints it on the web view, in a CSS rule for the window
 * and, once that exists, on the window's GdkWindow. The constructor paints the starting colour and
 * listens for the page's messages; take() stores, paints and reports a colour that differs.
 * page_shown() only switches a style class, so the colour survives while the message is shown. The
 * signal handlers hold this object's bare address, so it must outlive their signals.
 */
#include "shell/gtk/window_background.h"

#include <string>
#include <utility>

#include "shell/gtk/callbacks.h"

namespace shell::gtk {
namespace {

// Joins page_shown(), which sets this class on the window, to the rule in paint(), which applies
// only to a window that has it.
constexpr char page_class[] = "shows-page";
// Until the page has applied its look (the attribute data-theme), its stylesheet's default would
// paint the dark look's background: the view's own colour shows through instead.
constexpr char until_the_look[] = "html:not([data-theme]) body { background: transparent !important; }";

// Scales 0 to 255 onto GDK's 0 to 1, so 51 becomes 0.2; always opaque.
GdkRGBA rgba(Rgb color) {
  return {color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0};
}

}  // namespace

WindowBackground::WindowBackground(GtkWidget* window, WebKitWebView* view, WebKitUserContentManager* content,
                                   Rgb color, std::function<void(Rgb)> changed)
    : window_(window), view_(view), css_(gtk_css_provider_new()), color_(color), changed_(std::move(changed)) {
  // Attached to this window's own style context, so other widgets are untouched. Later colours
  // reload the same provider.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css_.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  page_shown(true);
  // The X window gets its colour once it exists, so the server fills it before GTK's first frame.
  g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* background = static_cast<WindowBackground*>(self);
                     background->paint(background->color_);
                   }),
                   this);
  // Before the window is realized this reaches just the view and the CSS; the handler above then
  // adds the GdkWindow. For a window already realized, this call does it all.
  paint(color_);
  g_signal_connect(content, "script-message-received::pageBackground",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                     guarded("the page's background", [&] {
                       JSCValue* value = webkit_javascript_result_get_js_value(result);
                       if (!jsc_value_is_string(value)) return;
                       GString text(jsc_value_to_string(value));
                       // Text that yields no colour leaves the current one in place.
                       if (auto color = computed_color(text.get())) static_cast<WindowBackground*>(self)->take(*color);
                     });
                   }),
                   this);
  // Registered after the handler is connected, so no message can arrive unheard.
  webkit_user_content_manager_register_script_message_handler(content, "pageBackground");
  // At user level, an !important rule wins over the page's own styles. The two null lists put no
  // limit on the addresses it applies to.
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(until_the_look, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

void WindowBackground::page_shown(bool shown) {
  GtkStyleContext* style = gtk_widget_get_style_context(window_);
  if (shown)
    gtk_style_context_add_class(style, page_class);
  else
    gtk_style_context_remove_class(style, page_class);
}

void WindowBackground::take(Rgb color) {
  // A repeated colour ends here, so `changed_` hears only real changes.
  if (color == color_) return;
  color_ = color;
  paint(color);
  changed_(color);
}

void WindowBackground::paint(Rgb color) {
  GdkRGBA view_color = rgba(color);
  webkit_web_view_set_background_color(view_, &view_color);
  std::string css = std::string("window.") + page_class + " { background-color: " + hex_color(color) + "; }";
  // Loading replaces the provider's earlier rule, so old colours do not pile up.
  gtk_css_provider_load_from_data(css_.get(), css.c_str(), -1, nullptr);
  if (GdkWindow* window = gtk_widget_get_window(window_)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(window, &view_color);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

}  // namespace shell::gtk
