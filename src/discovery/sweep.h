// Asking candidate hosts whether a printer answers there: the ports and paths each kind of printer
// answers, the sign that tells it is one, and a sweep bounded in time and in parallel requests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sizes.h"
#include "json.h"
#include "platform/network.h"

namespace discovery {

using platform::network::Ipv4;

enum class ApiType { moonraker, octoprint, prusalink };

// Where a kind of printer answers; the table's order is the order of a host's entries.
struct Row {
  ApiType type;
  std::uint16_t port;
  std::string_view path;
};

// Moonraker on 7125, OctoPrint on 80 and 5000, PrusaLink on 80.
std::span<const Row> printer_rows();

struct Bounds {
  std::chrono::milliseconds connect{400};
  std::chrono::milliseconds whole{1500};  // one request
  std::size_t most_body_bytes = kibibytes(64);
  std::size_t parallel = 64;
  std::chrono::milliseconds search{15000};  // the whole sweep
};

struct Target {
  Ipv4 address;
  std::uint16_t port;
  std::string_view path;
};

// The body of a status 200 answer, or nothing: no answer, another status, or a body past the bound.
// `whole` is this request's time limit, never more than the time the sweep has left.
using Ask = std::function<std::optional<std::string>(const Target& target, std::chrono::milliseconds whole)>;

// A GET over plain http with no credential, no proxy and no redirect, cut at the bounds.
std::optional<std::string> ask_over_http(const Target& target, std::chrono::milliseconds whole, const Bounds& bounds);

// Whether a 200 answer's body is the sign of a printer of this kind.
bool answers_as(ApiType type, std::string_view body);

struct Found {
  Ipv4 address;
  ApiType type;
  std::uint16_t port;
};

// Asks each address at each row's port and path, at most `bounds.parallel` at once, and answers what
// was found within `bounds.search`: one entry per host and kind, none beside a host's Moonraker
// (which also answers other kinds' paths), by address and then the rows' order.
std::vector<Found> sweep(std::span<const Ipv4> addresses, std::span<const Row> rows, const Ask& ask, const Bounds& bounds);

// The `FoundPrinter` list: {name "OctoPrint at 10.0.0.5", url "http://10.0.0.5", apiType "octoprint"}.
json found_printers(std::span<const Found> found);

}  // namespace discovery
