// The rules of what the program takes from the page and from a printer in LAN mode, apart from any
// connection: the host of its address, its serial number, the name an upload is stored under and
// how its reports add up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json.h"

namespace bambu {

// The printer's host: `url` less any scheme, port and path; none when nothing is left.
std::optional<std::string> host_of(std::string_view url);

// A serial number goes into the topics subscribed to: empty, or holding a topic's level separator
// or wildcards ("/", "+", "#") or a control character, it would reach other devices' topics.
bool is_usable_serial(std::string_view serial);

// The name a file is stored under on the printer: after its last "/" or "\", control characters
// dropped; none when that leaves "", "." or "..".
std::optional<std::string> upload_name(std::string_view name);

// The sentence of a CONNACK's return code; none for 0, accepted.
std::optional<std::string> refusal_of(unsigned connack_code);

// Adds a report to the one kept: objects merge member by member, anything else is replaced.
void merge_report(json& kept, json report);

}  // namespace bambu
