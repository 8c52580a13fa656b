// Compiled only into the test build (corvantile-test).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "camera_share/scripted_addresses.h"
#include "log.h"
#include "platform/scripted_placeholders.h"
#include "runtime.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/test_seams.h"
#include "shell/scripted_dialogs.h"
#include "shell/test_settings.h"

namespace shell::gtk {
namespace {

bool env_is_set(const char* name) {
  const char* value = std::getenv(name);
  return value && std::string_view(value) == "1";
}

std::optional<Bytes> read_whole(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(file.tellg()));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

// The file CORVANTILE_TEST_PRINT_PDF names, or none.
const char* print_pdf_path() {
  const char* path = std::getenv("CORVANTILE_TEST_PRINT_PDF");
  return path && *path ? path : nullptr;
}

// Prints the whole view to `path` as a PDF through GTK's file printer, with no dialog. WebKit keeps
// the operation until it has finished.
void print_to_pdf(WebKitWebView* view, const char* path) {
  ObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), "Print to File");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  GString uri(g_filename_to_uri(path, nullptr, nullptr));
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  ObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(view));
  webkit_print_operation_set_print_settings(operation.get(), settings.get());
  g_signal_connect(operation.get(), "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                     logs::target("test")->warn("printing to a file failed: {}", error->message);
                   }),
                   nullptr);
  webkit_print_operation_print(operation.get());
}

}  // namespace

void apply_test_settings(context::AppContext& context) {
  use_test_settings(context);
  camera_share::use_scripted_addresses();
}

// WebKitWebDriver starts the program with this variable inherited from the test.
bool automation_requested() { return env_is_set("CORVANTILE_AUTOMATION"); }

void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "Corvantile");
                     webkit_application_info_set_version(info, 0, 6, 2);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                                        return WEBKIT_WEB_VIEW(view);
                                      }),
                                      view);
                   }),
                   view);
}

bool console_to_stdout() { return env_is_set("CORVANTILE_CONSOLE"); }

bool mock_cameras() { return true; }

// CORVANTILE_TEST_ACCELERATION "always" or "never", for the benchmark that draws both ways.
std::optional<WebKitHardwareAccelerationPolicy> test_acceleration_policy() {
  const char* value = std::getenv("CORVANTILE_TEST_ACCELERATION");
  std::string_view chosen = value ? value : "";
  if (chosen == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (chosen == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  return std::nullopt;
}

// Cloud placeholders are scripted along with the dialogs.
std::unique_ptr<Dialogs> make_dialogs(GtkWindow* parent) {
  platform::use_scripted_placeholders();
  if (std::getenv("CORVANTILE_TEST_DIALOGS")) return std::make_unique<ScriptedDialogs>();
  return std::make_unique<GtkDialogs>(parent);
}

// CORVANTILE_TEST_PAGES names a folder served under "<page origin>/test/", with the page's rules for
// content types and the policy header.
std::optional<context::ServedFile> test_page_file(std::string_view path) {
  const char* folder = std::getenv("CORVANTILE_TEST_PAGES");
  constexpr std::string_view prefix = "/test/";
  if (!folder || !path.starts_with(prefix)) return std::nullopt;
  std::string_view name = path.substr(prefix.size());
  if (name.empty() || name.find("..") != std::string_view::npos) return std::nullopt;
  auto body = read_whole(std::string(folder) + "/" + std::string(name));
  if (!body) return std::nullopt;
  return context::ServedFile{std::string(path), std::move(*body), std::string(context::content_type_of(name)),
                             name.ends_with(".html")};
}

// CORVANTILE_TEST_FOREIGN_ORIGIN names one origin ("http://127.0.0.1:port") the view may show.
bool foreign_page_allowed(std::string_view uri) {
  const char* origin = std::getenv("CORVANTILE_TEST_FOREIGN_ORIGIN");
  return origin && *origin && uri.starts_with(std::string(origin) + "/");
}

void add_drop_seam(WebKitUserContentManager* content,
                   const std::function<void(const std::string&)>& take) {
  using Take = std::function<void(const std::string&)>;
  webkit_user_content_manager_register_script_message_handler(content, "corvantileTestDrop");
  auto owned = std::make_unique<Take>(take);
  g_signal_connect_data(content, "script-message-received::corvantileTestDrop",
                        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer take) {
                          JSCValue* value = webkit_javascript_result_get_js_value(result);
                          if (!jsc_value_is_string(value)) return;
                          gchar* list = jsc_value_to_string(value);
                          (*static_cast<Take*>(take))(list);
                          g_free(list);
                        }),
                        owned.release(), +[](gpointer take, GClosure*) { std::unique_ptr<Take>(static_cast<Take*>(take)); }, GConnectFlags(0));
}

// WebKit ignores window.print() in a page under automation, so the page's call posts
// "corvantileTestPrint" instead. The print sends the page its beforeprint and afterprint events.
void add_print_seam(WebKitUserContentManager* content, WebKitWebView* view) {
  if (!print_pdf_path()) return;
  webkit_user_content_manager_register_script_message_handler(content, "corvantileTestPrint");
  g_signal_connect(content, "script-message-received::corvantileTestPrint",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
                     print_to_pdf(WEBKIT_WEB_VIEW(view), print_pdf_path());
                   }),
                   view);
}

std::string print_seam_script() {
  if (!print_pdf_path()) return "";
  return "\nwindow.print = () => window.webkit.messageHandlers.corvantileTestPrint.postMessage('');";
}

// "test_wait_for_close": a task that holds the call's answer unsent until the program begins to
// close, then ends, as a task the close drops does. It says on standard error when it waits.
bool wait_for_close(const lib::Responder& respond) {
  runtime::spawn_blocking([respond] {
    logs::target("test")->warn("test_wait_for_close waits");
    while (!runtime::stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  return true;
}

// "test_read_file" {path}: the file's bytes as a raw answer, so tests and benchmarks can send any
// bytes through the raw-answer channel.
bool answer_test_command(const lib::CommandCall& call, const lib::Responder& respond) {
  if (call.name == "test_wait_for_close") return wait_for_close(respond);
  if (call.name != "test_read_file") return false;
  const json* args = std::get_if<json>(&call.body);
  if (!args || !args->contains("path") || !(*args)["path"].is_string()) {
    respond(lib::Answer::error("test_read_file needs a text argument path."));
    return true;
  }
  runtime::spawn_blocking([path = (*args)["path"].get<std::string>(), respond] {
    auto bytes = read_whole(path);
    respond(bytes ? lib::Answer::bytes(std::move(*bytes)) : lib::Answer::error("test_read_file could not read " + path + "."));
  });
  return true;
}

}  // namespace shell::gtk
