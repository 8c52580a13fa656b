/*
 * Compares the program's list of network interfaces with two other views of the same machine: the
 * ip command for names, addresses, prefix lengths and their order, and sysfs for the up and
 * loopback flags. Both are read at run time, so no address of the machine is written here. The
 * dotted form of an address is checked apart, on fixed values.
 */
#include "platform/network.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using platform::network::dotted;
using platform::network::Interface;

// What `ip -o -4 address` lists: "1: lo    inet 127.0.0.1/8 scope host lo ...".
std::vector<std::string> listed_by_ip() {
  // The pointer closes the pipe with pclose, which also waits for the command to end.
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen("ip -o -4 address show 2>/dev/null", "r"), ::pclose);
  if (!pipe) return {};
  std::vector<std::string> lines;
  const std::regex entry(R"(^\d+: (\S+)\s+inet (\S+))");
  char line[1024];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::cmatch match;
    if (std::regex_search(line, match, entry)) lines.push_back(match[1].str() + ' ' + match[2].str());
  }
  return lines;
}

TEST(NetworkInterfaces, ListsEachIpv4AddressWithItsPrefixAsTheSystemDoes) {
  const auto found = platform::network::interfaces();
  ASSERT_TRUE(found.ok()) << found.error();
  // Asked first, because without ip the expected list would be empty and look like a mismatch.
  if (std::system("ip -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "ip (iproute2) is not installed";
  const auto expected = listed_by_ip();
  std::vector<std::string> listed;
  for (const Interface& entry : *found) listed.push_back(entry.name + ' ' + dotted(entry.address) + '/' + std::to_string(entry.prefix_length));
  EXPECT_EQ(listed, expected);
}

// The interface flags the kernel shows in /sys/class/net/<name>/flags; an alias "eth0:1" is eth0's.
unsigned flags_in_sysfs(const std::string& name) {
  // Without a colon, find gives npos and substr keeps the whole name.
  std::ifstream file("/sys/class/net/" + name.substr(0, name.find(':')) + "/flags");
  unsigned flags = 0;
  file >> std::hex >> flags;
  return flags;
}

// Holds in a fresh network namespace too, where lo is down and has no address.
TEST(NetworkInterfaces, ReadsUpAndLoopbackFromTheInterfaceFlags) {
  const auto found = platform::network::interfaces();
  ASSERT_TRUE(found.ok()) << found.error();
  for (const Interface& entry : *found) {
    const unsigned flags = flags_in_sysfs(entry.name);
    EXPECT_EQ(entry.up, (flags & IFF_UP) != 0) << entry.name;
    EXPECT_EQ(entry.loopback, (flags & IFF_LOOPBACK) != 0) << entry.name;
  }
}

TEST(NetworkInterfaces, WritesAddressesDotted) {
  struct Case {
    platform::network::Ipv4 address;
    const char* text;
  };
  // The highest byte comes first: 0xC0A8010A is C0, A8, 01, 0A, which is 192.168.1.10.
  for (const Case& c : {Case{0xC0A8010A, "192.168.1.10"}, Case{0, "0.0.0.0"}, Case{0xFFFFFFFF, "255.255.255.255"},
                        Case{0x0A000507, "10.0.5.7"}}) {
    EXPECT_EQ(dotted(c.address), c.text);
  }
}

}  // namespace
