// The user's D-Bus session bus, as the services that talk over it find it.
#pragma once

#include <string>

namespace platform {

// The session bus as the environment names it: its address, or the bus socket in the runtime
// folder; empty when there is neither. Never an address that would start a bus, which would
// outlive the program.
std::string session_bus_address();

}  // namespace platform
