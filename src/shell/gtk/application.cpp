// The GTK 3 + WebKitGTK backend of the shell: the main window and its web view, the page's scheme,
// the command channel, the STEP engine's scheme and events to the page.
#include "shell/application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "log.h"
#include "shell/bridge.h"
#include "shell/drawing.h"
#include "shell/gtk/callbacks.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/drops.h"
#include "shell/gtk/gl_renderer.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/raw_answers.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/window_background.h"
#include "shell/gtk/window_geometry.h"
#include "shell/notices.h"
#include "shell/gtk/test_seams.h"
#include "shell/internals_script.h"
#include "shell/page_crash.h"
#include "shell/page_scheme.h"
#include "shell/permissions.h"

namespace shell {
namespace gtk {
namespace {

constexpr char page_scheme[] = "corvantile";
constexpr char ipc_scheme[] = "ipc";
constexpr char occt_scheme[] = "corvantile-occt";
// How often the web process measures its own memory (see make_web_context).
constexpr double memory_poll_seconds = 300;

// The answer of a scheme request. Keeps the request alive until it is finished; finishing after the
// view is gone is harmless.
void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  gsize size = response.body.size();
  GBytes* bytes = take_bytes(std::move(response.body));
  ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  ObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(answer.get(), response.status, nullptr);
  // The content type must be in the header map itself: set_http_headers drops set_content_type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

Result<Bytes> read_body(WebKitURISchemeRequest* request) {
  ObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return Bytes();
  return read_stream(stream.get());
}

lib::Headers request_headers(WebKitURISchemeRequest* request) {
  lib::Headers headers;
  SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request);
  if (!soup) return headers;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup);
  const char *name, *value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    headers.emplace_back(std::move(lower), value);
  }
  return headers;
}

class Shell;

// The application handle of the GTK backend.
class GtkApp : public App {
 public:
  GtkApp(const context::AppContext& context, Shell& shell) : App(context), shell_(shell) {}
  void emit(std::string_view event, const json& payload) override;
  Dialogs& dialogs() override { return *dialogs_; }
  std::string webview_version() const override {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  }
  void set_dialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }
  // Set on the main thread before the page loads, read by its commands after.
  std::string interface_font_family() const override { return interface_font_family_; }
  void set_interface_font_family(std::string family) { interface_font_family_ = std::move(family); }

  WindowGeometry* window(std::string_view label) override {
    return main_window_ && label == context().main_window.label ? geometry_.get() : nullptr;
  }
  void set_main_window(GtkWindow* window) {
    main_window_ = window;
    geometry_ = window ? std::make_unique<GtkWindowGeometry>(window) : nullptr;
  }
  // The window closes as when the user closes it, which ends the loop.
  void quit() override {
    post_to_main([this] {
      if (main_window_) gtk_window_close(main_window_);
    });
  }
  void show_main_window() override {
    post_to_main([this] {
      if (!main_window_) return;
      gtk_window_deiconify(main_window_);
      gtk_widget_show(GTK_WIDGET(main_window_));
      gtk_window_present(main_window_);
    });
  }

  Status build_tray(TrayIconSpec spec) override {
    auto folder = paths().cache_dir();
    if (!folder) return fail("the folder for the tray icon's picture could not be made");
    auto built = IndicatorTray::build(*this, std::move(spec), *folder);
    if (!built) return fail(built.error());
    tray_ = std::move(*built);
    return done();
  }
  TrayIcon* tray(std::string_view id) override { return tray_ && tray_->id() == id ? tray_.get() : nullptr; }

  Status show_notice(const std::string& title, const std::string& body) override {
    return show_desktop_notice(context().product_name, title, body);
  }

 private:
  Shell& shell_;
  std::unique_ptr<Dialogs> dialogs_;
  std::string interface_font_family_;
  GtkWindow* main_window_ = nullptr;
  std::unique_ptr<GtkWindowGeometry> geometry_;
  std::unique_ptr<IndicatorTray> tray_;
};

class Shell {
 public:
  Shell(const context::AppContext& context, Handlers handlers, std::future<std::optional<std::string>> gl_renderer)
      : context_(context),
        handlers_(std::move(handlers)),
        gl_renderer_(std::move(gl_renderer)),
        app_(context, *this),
        raw_answers_(std::make_shared<RawAnswers>(page_origin)),
        bridge_(context, {.invoke = [this](lib::CommandCall call,
                                           lib::Responder respond) { return handlers_.invoke(app_, std::move(call), std::move(respond)); },
                          .emit = [this](const std::string& event, const json& payload) { deliver(event, payload); },
                          .test_command = answer_test_command}) {}

  int run();
  void deliver(const std::string& event, const json& payload);

 private:
  using SchemeHandler = void (Shell::*)(WebKitURISchemeRequest*);

  void make_web_context();
  void register_scheme(const char* scheme, SchemeHandler handler, const char* what);
  void make_window();
  void on_page_request(WebKitURISchemeRequest* request);
  void on_ipc_request(WebKitURISchemeRequest* request);
  void on_occt_request(WebKitURISchemeRequest* request);
  GtkWidget* make_page_stack();
  void load_start_page();
  void reload_page();
  void on_load_changed(WebKitLoadEvent event);
  void on_page_ended(WebKitWebProcessTerminationReason reason);
  void on_reload_chosen();
  void on_window_gone();
  bool from_page_view(WebKitURISchemeRequest* request) const;
  void renew_call_key();
  void take_drop(DropEvent drop);

  const context::AppContext& context_;
  Handlers handlers_;
  std::future<std::optional<std::string>> gl_renderer_;
  GtkApp app_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  GtkStack* stack_ = nullptr;  // the page, or the message shown when it keeps ending
  GtkLabel* stopped_text_ = nullptr;
  GtkWidget* reload_button_ = nullptr;
  PageEnds page_ends_;
  std::string page_to_reload_;  // the page's address when it ended
  std::unique_ptr<FileDrops> drops_;
  std::unique_ptr<WindowBackground> background_;
  std::shared_ptr<RawAnswers> raw_answers_;  // shared with answers still on their way
  Bridge bridge_;
};

void GtkApp::emit(std::string_view event, const json& payload) {
  post_to_main([this, event = std::string(event), payload] { shell_.deliver(event, payload); });
}

void set_window_icon(GtkWindow* window, const std::optional<Bytes>& png) {
  if (!png) return;
  ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader || !gdk_pixbuf_loader_write(loader.get(), png->data(), png->size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr))
    return;
  if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, icon);
}

// The family of GTK's interface font, which WebKit draws "system-ui" in.
std::string gtk_interface_font_family() {
  gchar* setting = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &setting, nullptr);
  GString name(setting);
  if (!name) return {};
  PangoFontDescription* font = pango_font_description_from_string(name.get());
  const char* family = pango_font_description_get_family(font);
  std::string found = family ? family : "";
  pango_font_description_free(font);
  return found;
}

bool is_page_address(const char* uri) {
  std::string_view address = uri ? uri : "";
  return address.starts_with(std::string(page_origin) + "/");
}

void Shell::make_web_context() {
  auto data_dir = app_.paths().data_dir();
  auto cache_dir = app_.paths().cache_dir();
  std::string data = data_dir ? (*data_dir / "webview").string() : std::string();
  std::string cache = cache_dir ? (*cache_dir / "webview").string() : std::string();
  ObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data.empty() ? nullptr : data.c_str(), "base-cache-directory",
      cache.empty() ? nullptr : cache.c_str(), nullptr));
  // The page reaches only the program's schemes and its loopback server: no proxy may see a ticket.
  webkit_website_data_manager_set_network_proxy_settings(data_manager.get(), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY,
                                                         nullptr);
  // The web process measures its memory at each poll by reading /proc/self/smaps on the page's
  // thread, which holds a frame for 60-130 ms even in an idle window; WebKit polls every 30 s. It
  // acts only above a third of the machine's memory, so a poll every five minutes is enough.
  std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)> memory(
      webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
  webkit_memory_pressure_settings_set_poll_interval(memory.get(), memory_poll_seconds);
  web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager.get(),
                                                 "memory-pressure-settings", memory.get(), nullptr));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (const char* scheme : {page_scheme, ipc_scheme, occt_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  register_scheme(page_scheme, &Shell::on_page_request, "a page request");
  register_scheme(ipc_scheme, &Shell::on_ipc_request, "a command call");
  register_scheme(occt_scheme, &Shell::on_occt_request, "a STEP engine request");
}

void Shell::register_scheme(const char* scheme, SchemeHandler handler, const char* what) {
  struct Route {
    Shell* shell;
    SchemeHandler handler;
    const char* what;
  };
  webkit_web_context_register_uri_scheme(
      web_context_, scheme,
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* route = static_cast<Route*>(data);
        guarded(route->what, [&] { (route->shell->*route->handler)(request); });
      },
      new Route{this, handler, what}, [](gpointer data) { delete static_cast<Route*>(data); });
}

void Shell::on_occt_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  SchemeRequest scheme_request{webkit_uri_scheme_request_get_uri(request), path && *path ? path : "/"};
  auto kept = share_across_threads(request);
  handlers_.occt_protocol(app_, std::move(scheme_request), [kept](SchemeResponse response) {
    post_to_main([kept, response = std::move(response)]() mutable { finish(kept.get(), std::move(response)); });
  });
}

// Each load gets a key of its own in the script installed when it starts.
void Shell::renew_call_key() {
  webkit_user_content_manager_remove_all_scripts(content_);
  std::string script = internals_script(bridge_.renew_key()) + print_seam_script();
  // Only the program's own page gets the internals object and its key.
  static const std::string own_pages = std::string(page_origin) + "/*";
  const char* allowed[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content_, user_script);
  webkit_user_script_unref(user_script);
}

// New windows, and navigations to anything but the program's own page.
bool leaves_the_page(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return true;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return false;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (is_page_address(uri) || foreign_page_allowed(uri ? uri : "")) return false;
  logs::target("shell")->warn("refused to leave the program's page for {}", uri ? uri : "");
  return true;
}

// The page's own answers are shown whatever type WebKit guesses from the address: the type it takes
// for a navigation comes from the address's extension, so "/" would otherwise be a download.
bool is_own_page_answer(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
  return is_page_address(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
}

// The request as the permission rule reads it.
PermissionAsk permission_ask(WebKitWebView* view, WebKitPermissionRequest* request) {
  PermissionAsk ask{.from_own_page = is_page_address(webkit_web_view_get_uri(view))};
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return ask;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  ask.media = true;
  ask.video = webkit_user_media_permission_is_for_video_device(media);
  ask.audio = webkit_user_media_permission_is_for_audio_device(media);
  ask.display = webkit_user_media_permission_is_for_display_device(media);
  return ask;
}

// WebKit's own painting where OpenGL is Mesa's software renderer, which composites slower than the
// page paints itself; anything else keeps WebKit's compositing. A test build may choose.
void choose_drawing(WebKitSettings* settings, const std::optional<std::string>& gl_renderer) {
  auto policy = test_acceleration_policy();
  if (!policy && gl_renderer && software_renderer(*gl_renderer)) policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (policy) webkit_settings_set_hardware_acceleration_policy(settings, *policy);
}

void Shell::make_window() {
  const context::WindowConfig& config = context_.main_window;
  app_.set_interface_font_family(gtk_interface_font_family());
  content_ = webkit_user_content_manager_new();
  bool automation = automation_requested();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content_, "is-controlled-by-automation", automation, nullptr));
  if (automation) allow_automation(web_context_, view_);
  add_print_seam(content_, view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, console_to_stdout());
  choose_drawing(settings, gl_renderer_.get());
  webkit_settings_set_enable_media_stream(settings, TRUE);
  if (mock_cameras()) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  // The view has no zoom keys of its own, so keys never zoom the page.

  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     // When in doubt, the view stays where it is.
                     if (guarded("a navigation decision", [&] { return leaves_the_page(decision, type); }, true)) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (guarded("a page answer", [&] { return is_own_page_answer(decision, type); }, false)) {
                       webkit_policy_decision_use(decision);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(view_, "permission-request",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     if (guarded("a permission request", [&] { return grants_permission(permission_ask(view, request)); }, false))
                       webkit_permission_request_allow(request);
                     else
                       webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     guarded("a page load", [&] { static_cast<Shell*>(self)->on_load_changed(event); });
                   }),
                   this);
  g_signal_connect(view_, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer) -> gboolean {
                     guarded("a failed page load", [&] {
                       logs::target("shell")->warn("the page did not load {}: {}", uri ? uri : "",
                                                   error ? error->message : "");
                     });
                     return FALSE;
                   }),
                   nullptr);

  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     guarded("an ended page", [&] { static_cast<Shell*>(self)->on_page_ended(reason); });
                   }),
                   this);

  if (config.drag_drop_enabled) {
    drops_ = std::make_unique<FileDrops>(
        view_, [this](const std::string& event, const json& payload) { deliver(event, payload); },
        [this](DropEvent drop) { take_drop(std::move(drop)); });
    add_drop_seam(content_, [this](const std::string& uri_list) { drops_->take_uri_list(uri_list.c_str(), 0, 0); });
  }

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto stored = handlers_.stored_background ? handlers_.stored_background(app_) : std::nullopt;
  background_ = std::make_unique<WindowBackground>(window_, view_, content_, stored.value_or(dark_page_background),
                                                   [this](Rgb color) {
                                                     if (handlers_.keep_background) handlers_.keep_background(app_, color);
                                                   });
  // The web process starts with the load: the rest of the window is put together meanwhile.
  renew_call_key();
  load_start_page();

  gtk_widget_set_name(window_, config.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
  set_window_icon(GTK_WINDOW(window_), context_.default_window_icon);
  gtk_container_add(GTK_CONTAINER(window_), make_page_stack());
  // Scripts cannot close a window they did not open; this is the automation's "close window".
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }),
                   window_);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<Shell*>(self)->on_window_gone(); }),
                   this);
  app_.set_dialogs(make_dialogs(GTK_WINDOW(window_)));
  app_.set_main_window(GTK_WINDOW(window_));

  gtk_widget_show_all(window_);
}

// The view, and beside it the plain message shown in its place when the page keeps ending.
GtkWidget* Shell::make_page_stack() {
  GtkWidget* message = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(message, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(message, GTK_ALIGN_CENTER);
  GtkWidget* text = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  stopped_text_ = GTK_LABEL(text);
  reload_button_ = gtk_button_new_with_mnemonic("_Reload");
  gtk_widget_set_halign(reload_button_, GTK_ALIGN_CENTER);
  gtk_widget_set_can_default(reload_button_, TRUE);
  g_signal_connect(reload_button_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     guarded("a reload", [&] { static_cast<Shell*>(self)->on_reload_chosen(); });
                   }),
                   this);
  gtk_box_pack_start(GTK_BOX(message), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(message), reload_button_, FALSE, FALSE, 0);

  stack_ = GTK_STACK(gtk_stack_new());
  gtk_stack_add_named(stack_, GTK_WIDGET(view_), "page");
  gtk_stack_add_named(stack_, message, "stopped");
  return GTK_WIDGET(stack_);
}

void Shell::load_start_page() {
  std::string start = std::string(page_origin) + "/" + context_.main_window.url;
  webkit_web_view_load_uri(view_, start.c_str());
}

// The library lives in files, so loading the page again loses only what was on screen.
void Shell::on_page_ended(WebKitWebProcessTerminationReason reason) {
  if (!view_) return;  // the window is going
  const char* shown = webkit_web_view_get_uri(view_);
  page_to_reload_ = is_page_address(shown) ? shown : "";
  PageEnd end = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageEnd::out_of_memory
                : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? PageEnd::ended_by_program
                                                                   : PageEnd::crashed;
  if (page_ends_.on_end(PageEnds::Clock::now()) == PageEnds::Reaction::reload) {
    logs::target("shell")->warn("the page stopped: {}; loading it again", page_end_reason(end));
    reload_page();
    return;
  }
  logs::target("shell")->warn("the page stopped again: {}; showing the reload message", page_end_reason(end));
  gtk_label_set_text(stopped_text_, page_stopped_message(end).c_str());
  gtk_stack_set_visible_child_name(stack_, "stopped");
  background_->page_shown(false);
  // Enter chooses Reload.
  gtk_widget_grab_default(reload_button_);
  gtk_widget_grab_focus(reload_button_);
}

void Shell::on_reload_chosen() {
  gtk_stack_set_visible_child_name(stack_, "page");
  background_->page_shown(true);
  reload_page();
}

// The page at the address it showed when it ended; only ever one of the program's own.
void Shell::reload_page() {
  if (page_to_reload_.empty())
    load_start_page();
  else
    webkit_web_view_load_uri(view_, page_to_reload_.c_str());
}

// A load that starts may still fail and leave the old document in place, so the old document's key,
// listeners and answers stay until a new document is committed. The new script reaches the web
// process with no ordering against that document, which may still be made with the script of the
// load before: the document accepts both.
void Shell::on_load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) renew_call_key();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  bridge_.document_committed();
  raw_answers_->drop_all();
}

// Answers finished after this go to requests WebKit has already stopped, which it ignores.
void Shell::on_window_gone() {
  app_.set_main_window(nullptr);
  view_ = nullptr;
  window_ = nullptr;
  gtk_main_quit();
}

void Shell::on_page_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = test_page_file(path ? path : "/");
  if (!file) file = context::serve_page_file(*context_.page_files, path ? path : "/");
  if (!file) {
    logs::target("shell")->error("the page has no start file; rebuild the program with scripts/build");
    ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the page has no start file"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  finish(request, page_response(context_, std::move(*file), raw_answers_->origin().value_or("")));
}

bool Shell::from_page_view(WebKitURISchemeRequest* request) const {
  return view_ && webkit_uri_scheme_request_get_web_view(request) == view_ && is_page_address(webkit_web_view_get_uri(view_));
}

void Shell::on_ipc_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  IncomingCall call{path ? path : "", request_headers(request), read_body(request), from_page_view(request)};
  // The answer's JSON is written on the thread that answered; it is encoded on the main loop,
  // where the raw-answer server lives. The task that answers, or one the close drops, may hold the
  // request last.
  auto kept = share_across_threads(request);
  bridge_.receive(std::move(call), [kept, raw_answers = raw_answers_](lib::Answer answer) {
    post_to_main([kept, raw_answers, written = write_answer(std::move(answer))]() mutable {
      finish(kept.get(), encode_answer(std::move(written), raw_answers.get()));
    });
  });
}

void Shell::deliver(const std::string& event, const json& payload) {
  if (!view_ || !bridge_.listeners().any(event) || !is_page_address(webkit_web_view_get_uri(view_))) return;
  std::string message = json{{"event", event}, {"payload", payload}}.dump(-1, ' ', false, json::error_handler_t::replace);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "message", "s", message.c_str());
  webkit_web_view_call_async_javascript_function(
      view_, "window.__CORVANTILE_INTERNALS__.deliver(message)", -1, g_variant_dict_end(&arguments), nullptr, nullptr,
      nullptr, nullptr, nullptr);
}

// Like calls, no drop reaches the program before the set-up step has returned.
void Shell::take_drop(DropEvent drop) {
  bridge_.gate().run([this, drop = std::move(drop)] { handlers_.on_drop(app_, drop); });
}

int Shell::run() {
  make_web_context();
  make_window();
  handlers_.setup(app_);
  bridge_.gate().open();
  gtk_main();
  // Calls are refused from now on, and answers and other work for the ended loop are dropped.
  bridge_.close();
  main_queue().close();
  handlers_.on_loop_ended(app_);
  return 0;
}

}  // namespace
}  // namespace gtk

int run_application(context::AppContext& context, Handlers handlers) {
  // Asked beside the display's and WebKit's start, which take longer.
  auto gl_renderer = gtk::ask_gl_renderer();
  gtk::apply_test_settings(context);
  // The window's WM_CLASS, whatever the executable is called.
  g_set_prgname("corvantile");
  if (!gtk_init_check(nullptr, nullptr))
    throw StartFailure{"no display: Corvantile needs a graphical session (set DISPLAY or WAYLAND_DISPLAY)"};
  gtk::main_queue().set_loop_thread(std::this_thread::get_id());
  gtk::Shell shell(context, std::move(handlers), std::move(gl_renderer));
  return shell.run();
}

}  // namespace shell
