#include "shell/gtk/raw_answers.h"

#include "log.h"
#include "platform/system.h"
#include "shell/gtk/callbacks.h"

namespace shell::gtk {

RawAnswers::RawAnswers(std::string page_origin, unsigned port)
    : page_origin_(std::move(page_origin)), server_(soup_server_new(nullptr, nullptr)) {
  soup_server_add_handler(
      server_.get(), nullptr,
      [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
        bool served = guarded(
            "a raw answer's fetch",
            [&] {
              static_cast<RawAnswers*>(self)->serve(message, path);
              return true;
            },
            false);
        if (!served) soup_server_message_set_status(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
      },
      this, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server_.get(), port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    logs::target("shell")->warn(
        "raw answers go through the command channel: no loopback server ({})", error->message);
    g_error_free(error);
    return;
  }
  GSList* uris = soup_server_get_uris(server_.get());
  if (uris)
    origin_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

std::optional<std::string> RawAnswers::hold(Bytes& bytes) {
  if (!origin_) return std::nullopt;
  std::string ticket = platform::random_key();
  waiting_.emplace(ticket, std::move(bytes));
  return *origin_ + "/" + ticket;
}

void RawAnswers::serve(SoupServerMessage* message, const char* path) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", page_origin_.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  std::string_view ticket = path && *path == '/' ? path + 1 : "";
  auto waiting = waiting_.find(ticket);
  if (std::string_view(soup_server_message_get_method(message)) != "GET" ||
      waiting == waiting_.end()) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  GBytes* body = take_bytes(std::move(waiting->second));
  waiting_.erase(waiting);
  soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
  soup_message_body_append_bytes(soup_server_message_get_response_body(message), body);
  g_bytes_unref(body);
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
}

}  // namespace shell::gtk
