// What each kind of printer is asked: a request goes out only when its method and path are on the
// list of the printer's type.
#pragma once

#include <optional>
#include <string_view>

namespace printers {

// Whether `method` `path` is on the list of `api_type` ("octoprint", "prusalink", "moonraker",
// "spoolman"; "bambu", reached by its own protocols, and any other type have an empty list), or,
// without a type, on any of the three printers'. The path is matched as sent, before any "?"; an
// entry ending in "/" also covers every path below it.
bool is_listed(std::optional<std::string_view> api_type, std::string_view method, std::string_view path);

}  // namespace printers
