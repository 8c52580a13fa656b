// The addresses the camera share listens on: this computer's IPv4 addresses that other devices on
// the network can reach.
#pragma once

#include <string>
#include <vector>

#include "platform/network.h"
#include "result.h"

namespace camera_share {

// The dotted addresses of interfaces that are up, neither loopback nor link-local (169.254.0.0/16).
std::vector<std::string> shareable(const std::vector<platform::network::Interface>& interfaces);

// This computer's shareable addresses, or those a test set in their place.
Result<std::vector<std::string>> share_addresses();

// For test builds: these addresses instead of this computer's.
void use_addresses(std::vector<std::string> addresses);

}  // namespace camera_share
