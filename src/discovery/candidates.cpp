#include "discovery/candidates.h"

#include <algorithm>
#include <cstdint>

namespace discovery {

namespace {

using platform::network::Interface;
using platform::network::Ipv4;

bool in_network(Ipv4 address, Ipv4 network, unsigned prefix_length) {
  return (address >> (32 - prefix_length)) == (network >> (32 - prefix_length));
}

bool is_private(Ipv4 address) {
  return in_network(address, 0x0A000000, 8) || in_network(address, 0xAC100000, 12) ||
         in_network(address, 0xC0A80000, 16);
}

// A wide subnet is narrowed to the /24 holding the address, so no interface gives more than 254 hosts.
unsigned swept_prefix_length(const Interface& interface) { return std::max(interface.prefix_length, 24U); }

}  // namespace

std::vector<Ipv4> candidates(std::span<const Interface> interfaces) {
  std::vector<Ipv4> own;
  std::vector<Ipv4> hosts;
  for (const Interface& interface : interfaces) {
    own.push_back(interface.address);
    if (!interface.up || interface.loopback || !is_private(interface.address) || interface.prefix_length > 32) continue;
    const unsigned prefix_length = swept_prefix_length(interface);
    if (prefix_length >= 31) continue;  // a point-to-point link or a single address: no one else to ask
    const std::uint32_t size = 1U << (32 - prefix_length);
    const Ipv4 network = interface.address & ~(size - 1);
    for (Ipv4 host = network + 1; host < network + size - 1; ++host) hosts.push_back(host);
  }
  std::ranges::sort(hosts);
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  std::erase_if(hosts, [&](Ipv4 host) { return std::ranges::find(own, host) != own.end(); });
  return hosts;
}

}  // namespace discovery
