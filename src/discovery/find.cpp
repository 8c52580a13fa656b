/*
 * Reads this computer's interfaces, turns them into candidate hosts, sweeps those over HTTP and
 * shapes the finds as JSON; one Bounds object governs both the sweep and each request, so their
 * limits agree.
 */
#include "discovery.h"

#include "discovery/candidates.h"
#include "discovery/sweep.h"
#include "edition.h"

namespace discovery {

Result<json> printers_find() {
  const auto interfaces = platform::network::interfaces();
  if (!interfaces) return fail(std::string(edition::network_interfaces_unreadable) + interfaces.error());
  const Bounds bounds;
  const auto found = sweep(candidates(*interfaces), printer_rows(),
                           [&](const Target& target, std::chrono::milliseconds whole) { return ask_over_http(target, whole, bounds); },
                           bounds);
  return found_printers(found);
}

}  // namespace discovery
