/*
 * Picks the IPv4 addresses the share listens on. A list set through use_addresses goes before the
 * computer's interfaces, which are otherwise read anew at each call and filtered by shareable.
 */
#include "camera_share/addresses.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace camera_share {
namespace {

std::mutex chosen_mutex;
std::optional<std::vector<std::string>> chosen;

// The upper 16 bits are the first two numbers of the address: 169 is 0xA9 and 254 is 0xFE.
bool is_link_local(platform::network::Ipv4 address) { return (address >> 16) == 0xA9FE; }

}  // namespace

std::vector<std::string> shareable(const std::vector<platform::network::Interface>& interfaces) {
  std::vector<std::string> addresses;
  for (const auto& each : interfaces) {
    if (!each.up || each.loopback || is_link_local(each.address)) continue;
    std::string dotted = platform::network::dotted(each.address);
    if (std::find(addresses.begin(), addresses.end(), dotted) == addresses.end()) addresses.push_back(std::move(dotted));
  }
  return addresses;
}

Result<std::vector<std::string>> share_addresses() {
  {
    std::lock_guard guard(chosen_mutex);
    // A list that was set but is empty still counts as chosen; the share then has no address to
    // start on.
    if (chosen) return *chosen;
  }
  auto found = platform::network::interfaces();
  if (!found) return fail(found.error());
  return shareable(*found);
}

void use_addresses(std::vector<std::string> addresses) {
  std::lock_guard guard(chosen_mutex);
  chosen = std::move(addresses);
}

}  // namespace camera_share
