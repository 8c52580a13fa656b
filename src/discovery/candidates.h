// The addresses Find Printers asks: the other hosts of this computer's own private IPv4 subnets.
#pragma once

#include <span>
#include <vector>

#include "platform/network.h"

namespace discovery {

// Of each interface that is up, not loopback, and has an address in 10/8, 172.16/12 or 192.168/16:
// the hosts of its subnet, at most the /24 holding its address, without the network, broadcast
// and every address of this computer. Each address once, ascending.
std::vector<platform::network::Ipv4> candidates(std::span<const platform::network::Interface> interfaces);

}  // namespace discovery
