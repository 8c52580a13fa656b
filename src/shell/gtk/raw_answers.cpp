/*
 * Hands command answers to the page through a loopback server, with waiting_ as the shared state
 * between the two ends. hold() moves an answer's bytes in under a fresh ticket and returns the
 * address; the page's GET then reaches serve(), which sends the whole or one part and erases the
 * entry once nothing is left to send. If listening fails, origin_ stays empty and hold() gives
 * none. waiting_ has no lock, so hold(), drop_all() and serve() must not overlap on different
 * threads.
 */
#include "shell/gtk/raw_answers.h"

#include <algorithm>
#include <cstdint>

#include "log.h"
#include "platform/system.h"
#include "shell/gtk/callbacks.h"

namespace shell::gtk {

RawAnswers::RawAnswers(std::string page_origin, unsigned port)
    : page_origin_(std::move(page_origin)), server_(soup_server_new(nullptr, nullptr)) {
  soup_server_add_handler(
      server_.get(), nullptr,
      [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer self) {
        // libsoup calls this from C code, which no exception may unwind through. serve() returns
        // nothing, so the lambda's true marks a run to the end, and the fallback false becomes a
        // 500.
        bool served = guarded(
            "a raw answer's fetch",
            [&] {
              static_cast<RawAnswers*>(self)->serve(message, path, query);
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
  // With port 0 the system picks the port, so the address is built from the one the server
  // reports.
  if (uris)
    origin_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

std::optional<std::string> RawAnswers::hold(Bytes& bytes) {
  if (!origin_) return std::nullopt;
  std::string ticket = platform::random_key();
  // Rounded up: 4 MiB plus one byte makes 2 parts. An empty answer still counts as 1 part, so
  // "part=0" can fetch it and release the entry.
  std::size_t parts = std::max<std::size_t>(1, (bytes.size() + part_bytes - 1) / part_bytes);
  std::unique_ptr<GBytes, BytesUnref> whole(take_bytes(std::move(bytes)));
  waiting_.emplace(ticket, Waiting{std::move(whole), std::vector<bool>(parts)});
  return *origin_ + "/" + ticket;
}

namespace {

// The part a query asks for: none without "part", one past any answer's parts for anything but
// digits.
std::optional<std::size_t> asked_part(GHashTable* query) {
  auto* text = query ? static_cast<const char*>(g_hash_table_lookup(query, "part")) : nullptr;
  if (!text) return std::nullopt;
  std::size_t part = 0;
  std::string_view digits(text);
  // Nine digits stay below 2^32, so the sum below cannot overflow; SIZE_MAX fails the range check
  // in serve().
  if (digits.empty() || digits.size() > 9) return SIZE_MAX;
  for (char digit : digits) {
    if (digit < '0' || digit > '9') return SIZE_MAX;
    part = part * 10 + static_cast<std::size_t>(digit - '0');
  }
  return part;
}

}  // namespace

void RawAnswers::serve(SoupServerMessage* message, const char* path, GHashTable* query) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // Set before the checks, so a refusal carries these headers too and the page can read its
  // status.
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", page_origin_.c_str());
  soup_message_headers_replace(headers, "Access-Control-Expose-Headers", "X-Corvantile-Size");
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  std::string_view ticket = path && *path == '/' ? path + 1 : "";
  auto waiting = waiting_.find(ticket);
  auto part = asked_part(query);
  // A part already sent counts as missing, as does one past the end. The ticket is tested first
  // because the rest reads its entry.
  bool no_such_part = waiting != waiting_.end() && part &&
                      (*part >= waiting->second.served.size() || waiting->second.served[*part]);
  if (std::string_view(soup_server_message_get_method(message)) != "GET" ||
      waiting == waiting_.end() || no_such_part) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  auto& [whole, served] = waiting->second;
  std::size_t size = g_bytes_get_size(whole.get());
  // For a 10 MiB answer, part 2 starts at 8 MiB and min() cuts it to the last 2 MiB. The slice
  // shares the answer's memory instead of copying it.
  GBytes* body = part ? g_bytes_new_from_bytes(whole.get(), *part * part_bytes,
                                               std::min(part_bytes, size - *part * part_bytes))
                      : g_bytes_ref(whole.get());
  if (part) served[*part] = true;
  // Erasing ends the life of `whole` and `served`, so neither may be used below. `body` holds its
  // own reference, which keeps the bytes alive.
  if (!part || std::ranges::all_of(served, [](bool each) { return each; })) waiting_.erase(waiting);
  soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_replace(headers, "X-Corvantile-Size", std::to_string(size).c_str());
  soup_message_body_append_bytes(soup_server_message_get_response_body(message), body);
  g_bytes_unref(body);
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
}

}  // namespace shell::gtk
