// Desktop notices through the freedesktop notification service (libnotify).
#pragma once

#include <string>

#include "result.h"

namespace shell {

// Shows a notice with this title and body (markup in the body is escaped for a server that reads
// markup, so the text shows as given), or fails with the facility's error text.
Status show_desktop_notice(const std::string& app_name, const std::string& title,
                           const std::string& body);

}  // namespace shell
