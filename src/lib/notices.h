// Desktop notices for the page's notification inbox.
#pragma once

#include <string>

#include "result.h"
#include "shell/app.h"

namespace lib {

// Shows the title cut to 80 and the body cut to 300 characters; fails with "The notification
// could not be shown: " and the facility's error.
Status notice_show(shell::App& app, const std::string& title, const std::string& body);

}  // namespace lib
