/*
 * Runs one table of interface lists through shareable() and compares the dotted addresses it
 * returns, order included, with those expected.
 */
#include "camera_share/addresses.h"

#include <gtest/gtest.h>

namespace {

using platform::network::Interface;

// Packs the first number into the top byte, so ip(10, 0, 0, 5) is 0x0A000005. Nothing checks that
// a part fits in 8 bits.
constexpr platform::network::Ipv4 ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

TEST(CameraShareAddresses, KeepsOnlyAddressesOtherDevicesCanReach) {
  struct Case {
    const char* name;
    std::vector<Interface> interfaces;
    std::vector<std::string> shared;
  } cases[] = {
      {"loopback", {{"lo", true, true, ip(127, 0, 0, 1), 8}}, {}},
      {"link-local", {{"eth0", true, false, ip(169, 254, 3, 7), 16}}, {}},
      {"a down interface", {{"eth1", false, false, ip(192, 168, 1, 20), 24}}, {}},
      {"two LAN addresses in order",
       {{"lo", true, true, ip(127, 0, 0, 1), 8}, {"wlan0", true, false, ip(192, 168, 1, 20), 24}, {"eth0", true, false, ip(10, 0, 0, 5), 8}},
       {"192.168.1.20", "10.0.0.5"}},
      {"one address on two labels", {{"eth0", true, false, ip(192, 168, 1, 20), 24}, {"eth0:1", true, false, ip(192, 168, 1, 20), 24}}, {"192.168.1.20"}},
      // IPv6 addresses never reach the list: interfaces() lists IPv4 addresses only.
      {"none at all", {}, {}},
  };
  // EXPECT_EQ goes on after a mismatch, so one run reports every failing row by its name.
  for (const auto& each : cases) EXPECT_EQ(camera_share::shareable(each.interfaces), each.shared) << each.name;
}

}  // namespace
