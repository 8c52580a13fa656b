/*
 * Lists the IPv4 addresses of the network interfaces by walking the system's linked list once and
 * copying what is needed into values of its own. Addresses and masks become host-order numbers on
 * the way in, so that shifts work the same on every processor.
 */
#include "platform/network.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/system.h"

namespace platform::network {

namespace {

struct FreeAddresses {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

// The caller must have checked for AF_INET, since the cast reads the address as an IPv4 one.
Ipv4 ipv4_of(const sockaddr* address) {
  return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// A netmask's leading one bits; a mask with a gap (never given by Linux) counts to its first zero.
unsigned prefix_length_of(Ipv4 mask) {
  unsigned length = 0;
  while (length < 32 && (mask & (0x80000000U >> length)) != 0) ++length;
  return length;
}

}  // namespace

Result<std::vector<Interface>> interfaces() {
  ifaddrs* first = nullptr;
  if (::getifaddrs(&first) != 0) return fail(system_error_text(errno));
  // Frees the list on every way out, also when building the vector throws.
  const std::unique_ptr<ifaddrs, FreeAddresses> owned(first);
  std::vector<Interface> found;
  for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
    // An interface without an address has a null `ifa_addr`, so that is tested before the family.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    found.push_back(Interface{
        .name = entry->ifa_name,
        .up = (entry->ifa_flags & IFF_UP) != 0,
        .loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0,
        .address = ipv4_of(entry->ifa_addr),
        .prefix_length = entry->ifa_netmask == nullptr ? 32 : prefix_length_of(ipv4_of(entry->ifa_netmask)),
    });
  }
  return found;
}

std::string dotted(Ipv4 address) {
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

}  // namespace platform::network
