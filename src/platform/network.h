// This computer's network interfaces and their IPv4 addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

namespace platform::network {

// An IPv4 address as a number, most significant byte first: 192.168.1.10 is 0xC0A8010A.
using Ipv4 = std::uint32_t;

// One IPv4 address of one interface; an interface with several addresses gives one entry each.
// Interfaces without an IPv4 address (IPv6 only, or none) are not listed.
struct Interface {
  std::string name;  // "eth0", "wlan0", "lo"
  bool up = false;
  bool loopback = false;
  Ipv4 address = 0;
  unsigned prefix_length = 0;  // 24 for 255.255.255.0
};

// The interfaces in the order the system lists them; fails with the system's sentence.
Result<std::vector<Interface>> interfaces();

// "192.168.1.10".
std::string dotted(Ipv4 address);

}  // namespace platform::network
