// The page's shell internals object, injected at document start into the main web view's top frame.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The script that defines window.__CORVANTILE_INTERNALS__ for one page load with its call key.
std::string internals_script(std::string_view call_key);

}  // namespace shell
