// One exchange with a printer for the page: the request checked against the printer's rules and
// list, its key added from the keyring, sent directly (no proxy, no redirect) with the printer's
// pinned certificate, and its answer read up to a cap.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edition.h"
#include "result.h"

namespace printers {

struct Outgoing {
  std::string id;
  std::string url;
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;  // kept alive by the caller
  std::chrono::milliseconds time_limit{120'000};
  std::uint64_t most_answer_bytes = std::uint64_t{8} * 1024 * 1024;
  std::string_view too_large = edition::printer_answer_too_large;  // the failure when the answer passes the cap
};

struct Reply {
  long status = 0;
  Bytes body;
};

struct PrinterFailure {
  std::string text;  // the sentence for the user
  enum class Kind { timeout, refused, dns, other } kind = Kind::other;
};

Result<Reply, PrinterFailure> exchange(const Outgoing& outgoing);

// A request's time limit from the page's milliseconds: 0 is the usual 120,000.
std::chrono::milliseconds time_limit(std::uint64_t milliseconds);
// The same from a header of decimal digits after an optional "+"; absent, empty, anything else or
// more than 64 bits hold: the usual 120,000.
std::chrono::milliseconds time_limit(const std::optional<std::string>& header);

// The kinded text of a failure: "timeout:…", "refused:…", "dns:…" or "other:…".
std::string kinded(const PrinterFailure& failure);

}  // namespace printers
