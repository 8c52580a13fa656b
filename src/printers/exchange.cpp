/*
 * Carries one request to a printer and gathers the answer. The address, method, path and headers
 * are checked first; then the saved key tells the printer's type, the type picks the allow list,
 * and only a listed request gets the key and is sent. During the transfer the certificate check
 * asks the pin store. Failures carry a kind, which is turned into a prefix for the page, and the
 * page's time limits are read here as well.
 */
#include "printers/exchange.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include "edition.h"
#include "http.h"
#include "printers/allow_lists.h"
#include "printers/certificate_pins.h"
#include "printers/checks.h"
#include "printers/keys.h"
#include "text.h"

namespace printers {
namespace {

using Kind = PrinterFailure::Kind;

PrinterFailure other(std::string text) { return {std::move(text), Kind::other}; }

// What the page may not set: the key comes from the keyring alone, the rest belongs to the transfer.
bool is_dropped(std::string_view name) {
  // Names are lowered before comparing, so entries must be in lower case. A dropped header is left
  // out silently; the request still goes.
  constexpr std::array dropped{"x-api-key", "host", "content-length", "transfer-encoding", "connection"};
  std::string lower = text::ascii_lower(name);
  for (std::string_view each : dropped)
    if (lower == each) return true;
  return false;
}

PrinterFailure failure_of(const http::Failure& failure, const Address& address, const Outgoing& outgoing,
                          const std::optional<std::string>& pin_problem) {
  // The transfer reports just that the certificate was refused. pin_problem tells the two causes
  // apart: set when the pin store itself failed, empty when the key differs from the pinned one.
  switch (failure.kind) {
    case http::Failure::Kind::certificate:
      return other(pin_problem ? *pin_problem : edition::printer_certificate_changed(address.host, address.port));
    case http::Failure::Kind::not_found: return {edition::printer_not_found(address.host), Kind::dns};
    case http::Failure::Kind::refused: return {edition::printer_refused(address.place()), Kind::refused};
    case http::Failure::Kind::timed_out:
      return {edition::printer_timed_out(static_cast<unsigned long long>(outgoing.time_limit.count())), Kind::timeout};
    case http::Failure::Kind::too_large: return other(std::string(outgoing.too_large));
    case http::Failure::Kind::closing: return other(edition::closing);
    default: return other(edition::printer_unreachable(failure.text));
  }
}

}  // namespace

Result<Reply, PrinterFailure> exchange(const Outgoing& outgoing) {
  auto address = read_address(outgoing.url);
  if (!address) return other(edition::printer_address_refused);
  if (!is_token(outgoing.method)) return other(edition::printer_method_refused);
  if (!is_safe_path(outgoing.path)) return other(edition::printer_path_refused);
  http::Request request{.method = outgoing.method,
                        .url = address->url_of(outgoing.path),
                        .schemes = http::Schemes::http_and_https,
                        .body = outgoing.body,
                        .proxy = http::Proxy::none,
                        .limits = {.whole = outgoing.time_limit},
                        .most_body_bytes = outgoing.most_answer_bytes};
  for (const auto& [name, value] : outgoing.headers) {
    // Checked before dropping, so even a header that would be left out refuses the request when it
    // is malformed.
    if (!is_token(name) || !is_header_value(value)) return other(edition::printer_header_refused);
    if (!is_dropped(name)) request.headers.push_back({name, value});
  }

  // The Spoolman server is asked by its own id, with its own list and never a key.
  const bool spoolman = outgoing.id == "spoolman";
  // An error means the lookup failed and ends the request; an empty optional means no key is
  // saved, and the request may still go without one.
  auto saved = spoolman ? Result<std::optional<SavedKey>>{std::optional<SavedKey>{}} : saved_key(outgoing.id);
  if (!saved) return other(saved.error());
  std::optional<std::string_view> api_type;
  if (spoolman) api_type = "spoolman";
  if (*saved) api_type = (*saved)->api_type;
  // Without a saved key the type is unknown, and any of the three printers' lists will do: GET
  // "/api/job" passes. With a key saved as "prusalink" the same request is refused. The address's
  // base path takes no part in the match.
  if (!is_listed(api_type, outgoing.method, outgoing.path))
    return other(edition::printer_request_not_listed(outgoing.method, path_part(outgoing.path)));
  if (*saved && (*saved)->url == outgoing.url && !(*saved)->key.empty()) {
    const std::string& key = (*saved)->key;
    // is_header_value lets a tab through, so a tab in the key is refused separately.
    if (!is_header_value(key) || key.find('\t') != std::string::npos) return other(edition::printer_key_unusable);
    request.headers.push_back({"X-Api-Key", key});
  }

  std::optional<std::string> pin_problem;
  // Refuses the certificate both when the pin store fails and when the key differs, keeping the
  // store's error for failure_of. It refers to locals of this call, so it must not outlive it.
  request.certificate_check = [&](std::span<const std::uint8_t> public_key) {
    auto taken = certificate_pins().take(address->place(), public_key);
    if (!taken) pin_problem = taken.error();
    return taken && *taken;
  };
  Reply reply;
  // Collects the answer piece by piece. If the transfer fails midway, the part already received is
  // discarded with `reply`.
  auto sent = http::send(request, [&reply](std::span<const std::uint8_t> bytes) {
    reply.body.insert(reply.body.end(), bytes.begin(), bytes.end());
    return done();
  });
  if (!sent) return failure_of(sent.failure(), *address, outgoing, pin_problem);
  reply.status = sent->status;
  return reply;
}

std::chrono::milliseconds time_limit(std::uint64_t milliseconds) {
  constexpr std::chrono::milliseconds usual{120'000};
  if (milliseconds == 0) return usual;
  // The duration counts in a signed type, so a huge value such as 2^64 - 1 would turn negative; it
  // is held to the largest the type can take.
  auto most = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(milliseconds, most)));
}

std::chrono::milliseconds time_limit(const std::optional<std::string>& header) {
  if (!header) return time_limit(0);
  std::string_view digits = *header;
  // std::from_chars accepts no plus sign, so one is removed: "+500" gives 500 ms.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Text that is not wholly a number, such as "5s" or "-1", and numbers beyond 64 bits get the
  // usual limit instead of an error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return time_limit(0);
  return time_limit(value);
}

// No prefix contains a colon, so the first colon ends the kind even when the sentence has colons
// of its own.
std::string kinded(const PrinterFailure& failure) {
  switch (failure.kind) {
    case Kind::timeout: return "timeout:" + failure.text;
    case Kind::refused: return "refused:" + failure.text;
    case Kind::dns: return "dns:" + failure.text;
    case Kind::other: break;
  }
  return "other:" + failure.text;
}

}  // namespace printers
