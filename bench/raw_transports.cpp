// The candidate ways of moving a 256 MiB raw answer from the native side into a page of a real
// WebKitGTK web view, each carrying the same bytes, beside `cat FILE | wc -c` of the same bytes.
// Usage (under a display): bench-raw-transports SCRATCH_FILE [MIB]   (default: 256 MiB)
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/system.h"
#include "shell/gtk/glib_ptr.h"

namespace {

// The default is 268,435,456 bytes. The pattern, the declared stream lengths, the page's SIZE and
// the speeds all use it, so it must not change after the answer is made.
gsize answer_size = 256u << 20;  // or the size main() is given
constexpr char page_origin[] = "bench://localhost";

// What the callbacks share. main fills it before the page is loaded; after that they only read it.
struct Bench {
  // This reference is held for the whole run; streams and replies take their own.
  GBytes* answer = nullptr;
  std::string file;
  std::string secret;
  guint port = 0;
};

// Global because the handlers are registered without user data.
Bench bench;

// The page runs every candidate three times, checks the bytes and reports the best run of each.
constexpr char page_script[] = R"js(
async function viaFetch(url) { return new Uint8Array(await (await fetch(url, { cache: "no-store" })).arrayBuffer()); }
async function viaMessage(kind) {
  const answer = await window.webkit.messageHandlers.bytes.postMessage(kind);
  if (typeof answer === "string") return Uint8Array.fromBase64(answer);
  return answer instanceof ArrayBuffer ? new Uint8Array(answer) : answer;
}
const candidates = [
  ["custom scheme, GBytes memory stream", () => viaFetch("bench://localhost/data/memory")],
  ["custom scheme, memory stream of unknown length", () => viaFetch("bench://localhost/data/unsized")],
  ["custom scheme, file stream", () => viaFetch("bench://localhost/data/file")],
  ["loopback HTTP, secret in the path", () => viaFetch(`http://127.0.0.1:${PORT}/${SECRET}`)],
  ["script-message reply, ArrayBuffer", () => viaMessage("array-buffer")],
  ["script-message reply, base64 text", () => viaMessage("base64")],
];
function exact(bytes) {
  if (!(bytes instanceof Uint8Array) || bytes.length !== SIZE) return false;
  for (let i = 0; i < bytes.length; i += 4093) if (bytes[i] !== ((i * 31 + (i >>> 12)) & 255)) return false;
  return true;
}
function report(value) { window.webkit.messageHandlers.report.postMessage(JSON.stringify(value)); }
(async () => {
  for (const [name, receive] of candidates) {
    let best = Infinity, arrived = "";
    try {
      for (let run = 0; run < 3; run++) {
        const start = performance.now();
        const bytes = await receive();
        best = Math.min(best, (performance.now() - start) / 1000);
        if (!exact(bytes)) { arrived = `not the bytes sent: ${Object.prototype.toString.call(bytes)}`; break; }
      }
      report({ name, seconds: best, arrived });
    } catch (error) {
      report({ name, arrived: `failed: ${error}` });
    }
  }
  report({ done: true });
})();
)js";

// Byte i is the low 8 bits of i * 31 + (i >> 12), the formula that exact() in the page repeats.
// Byte 4093 is 163. The shifted term adds one for every 4096 bytes, so byte 4096 is 1 where byte 0
// is 0, and a block arriving in its neighbour's place is noticed. The GBytes takes over the
// allocation without a copy.
GBytes* pattern_bytes(gsize size) {
  auto* data = static_cast<guint8*>(g_malloc(size));
  for (gsize i = 0; i < size; ++i) data[i] = static_cast<guint8>(i * 31 + (i >> 12));
  return g_bytes_new_take(data, size);
}

// Decimal megabytes, although the size is given in MiB: 256 MiB in 0.5 s is 536.9 MB/s.
double megabytes_per_second(double seconds) {
  return static_cast<double>(answer_size) / seconds / 1e6;
}

// A note takes the place of the figures, so `seconds` does not matter when there is one.
void print_figure(const std::string& name, double seconds, const std::string& note) {
  if (note.empty())
    std::printf("  %-48s %7.1f MB/s  (%.3f s)\n", name.c_str(), megabytes_per_second(seconds),
                seconds);
  else
    std::printf("  %-48s %s\n", name.c_str(), note.c_str());
  // Shows each line as soon as it is measured, even when the output goes to a pipe.
  std::fflush(stdout);
}

// A size of -1 declares the length unknown. The response takes ownership of the headers, so they
// are not freed here; the stream stays the caller's to release.
void answer_with(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                 const char* type) {
  shell::gtk::ObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream, size));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Serves both the data and the page itself: a path other than the three data paths gets the HTML.
void on_bench_request(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  auto size = static_cast<gint64>(answer_size);
  if (path == "/data/memory" || path == "/data/unsized") {
    shell::gtk::ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bench.answer));
    // The two memory candidates read the same kind of stream and differ only in the declared
    // length, so their figures show what knowing it is worth.
    answer_with(request, stream.get(), path == "/data/memory" ? size : -1,
                "application/octet-stream");
  } else if (path == "/data/file") {
    shell::gtk::ObjectPtr<GFile> file(g_file_new_for_path(bench.file.c_str()));
    shell::gtk::ObjectPtr<GFileInputStream> stream(g_file_read(file.get(), nullptr, nullptr));
    answer_with(request, G_INPUT_STREAM(stream.get()), size, "application/octet-stream");
  } else {
    // The script relies on PORT, SECRET and SIZE, so they are declared in front of it in the same
    // script element.
    std::string html = "<!doctype html><script>const PORT=" + std::to_string(bench.port) +
                       ",SECRET='" + bench.secret + "',SIZE=" + std::to_string(size) + ";" +
                       page_script + "</script>";
    // Copies the text, because the stream may still be read after this function has returned and
    // `html` is gone.
    GBytes* bytes = g_bytes_new(html.data(), html.size());
    shell::gtk::ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(html.size()),
                                     "text/html");
  }
}

void on_http_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", page_origin);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  if (path != "/" + bench.secret) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
  // Appends a reference to the shared bytes instead of copying the answer for each request.
  soup_message_body_append_bytes(soup_server_message_get_response_body(message), bench.answer);
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
}

// Replies with the answer as an ArrayBuffer over the native bytes (no copy on this side), or as
// base64 text.
void on_bytes_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                      gpointer) {
  JSCContext* context = jsc_value_get_context(message);
  gsize size = 0;
  const void* data = g_bytes_get_data(bench.answer, &size);
  shell::gtk::GString kind(jsc_value_to_string(message));
  JSCValue* value;
  if (std::string_view(kind.get()) == "base64") {
    // Base64 turns 3 bytes into 4 characters, so 256 MiB becomes 357,913,944 characters, encoded
    // anew within each timed run.
    shell::gtk::GString text(g_base64_encode(static_cast<const guchar*>(data), size));
    value = jsc_value_new_string(context, text.get());
  } else {
    // The buffer points straight into the answer. The extra reference keeps those bytes alive
    // until the engine drops the buffer and calls the lambda; without it the lambda would release
    // the reference held by `bench`.
    value = jsc_value_new_array_buffer(
        context, const_cast<void*>(data), size,
        [](void* answer) { g_bytes_unref(static_cast<GBytes*>(answer)); },
        g_bytes_ref(bench.answer));
  }
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// Gets one JSON message for each candidate and a last one with `done`, which ends gtk_main and
// lets main finish.
void on_report(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
  shell::gtk::GString text(jsc_value_to_string(webkit_javascript_result_get_js_value(message)));
  JSCContext* context = jsc_context_new();
  JSCValue* figure = jsc_value_new_from_json(context, text.get());
  auto field = [&](const char* name) {
    return shell::gtk::ObjectPtr<JSCValue>(jsc_value_object_get_property(figure, name));
  };
  // A property that is not there reads as undefined, which is false, so the figures need no `done`
  // of their own.
  if (jsc_value_to_boolean(field("done").get())) {
    gtk_main_quit();
  } else {
    shell::gtk::GString name(jsc_value_to_string(field("name").get()));
    shell::gtk::GString arrived(jsc_value_to_string(field("arrived").get()));
    // A candidate that threw sends no `seconds`, but then `arrived` is not empty and is printed
    // instead.
    print_figure(name.get(), jsc_value_to_double(field("seconds").get()), arrived.get());
  }
  g_object_unref(figure);
  g_object_unref(context);
}

// The time includes starting the shell and both programs. The count itself is thrown away.
double cat_seconds(const std::string& file) {
  auto start = std::chrono::steady_clock::now();
  if (std::system(("cat '" + file + "' | wc -c >/dev/null").c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Port 0 lets the system choose a free one, which is then read from the server's own URI. Returns
// 0 when the server cannot listen. The handler has no path filter, so on_http_request has to judge
// every path.
guint listen_on_loopback(SoupServer* server) {
  soup_server_add_handler(server, nullptr, on_http_request, nullptr, nullptr);
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) return 0;
  GSList* uris = soup_server_get_uris(server);
  guint port = uris ? static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

// The scheme, the message handlers and their signals are all in place before the view exists, so
// the page cannot send a message that nobody receives.
WebKitWebView* make_view() {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  webkit_web_context_register_uri_scheme(context, "bench", on_bench_request, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // With this kind of handler, postMessage in the page returns a promise for the reply, which
  // viaMessage awaits.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bytes", nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "report");
  // The part after the two colons must be the name the handler was registered under.
  g_signal_connect(content, "script-message-with-reply-received::bytes",
                   G_CALLBACK(on_bytes_message), nullptr);
  g_signal_connect(content, "script-message-received::report", G_CALLBACK(on_report), nullptr);
  // Both properties can be set only while the view is being constructed.
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "user-content-manager", content, nullptr));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: bench-raw-transports SCRATCH_FILE [MIB] (the file is written with the answer)\n";
    return 2;
  }
  // The argument counts MiB: 16 becomes 16,777,216 bytes. This has to come before the answer is
  // made.
  if (argc == 3) answer_size = static_cast<gsize>(std::strtoul(argv[2], nullptr, 10)) << 20;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "bench-raw-transports needs a display: run it through bench/run\n";
    return 2;
  }
  bench.file = argv[1];
  bench.answer = pattern_bytes(answer_size);
  // The temporary stream closes at the end of the statement, so the whole file is written out
  // before cat or the file candidate reads it.
  std::ofstream(bench.file, std::ios::binary)
      .write(static_cast<const char*>(g_bytes_get_data(bench.answer, nullptr)), answer_size);
  bench.secret = platform::random_key();
  shell::gtk::ObjectPtr<SoupServer> server(soup_server_new(nullptr, nullptr));
  // The secret is set before the server listens, and the port is known before the page that
  // carries it is built.
  bench.port = listen_on_loopback(server.get());

  std::printf("raw bytes to the page, a %zu MiB answer, best of 3 (aim: 200 MB/s)\n", static_cast<std::size_t>(answer_size >> 20));
  // Measured before the web view starts, so the two do not compete.
  print_figure("reference: cat FILE | wc -c", cat_seconds(bench.file), "");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  WebKitWebView* view = make_view();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "bench://localhost/");
  // The scheme, HTTP and message callbacks run inside this loop until on_report ends it.
  gtk_main();
  std::remove(bench.file.c_str());
  return 0;
}
