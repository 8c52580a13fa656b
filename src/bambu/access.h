// What reaching a printer in LAN mode takes: its access code and the place its certificate is pinned for.
#pragma once

#include <cstdint>
#include <string>

#include "bambu/session.h"
#include "result.h"

namespace bambu {

// The access code saved for the printer with the type "bambu" at this address, or the sentence
// why there is none.
Result<std::string> access_code(const Printer& printer);

// "host:port", an IPv6 host in brackets.
std::string placed(const std::string& host, std::uint16_t port);

}  // namespace bambu
