// The one family a page's font stack is drawn in on this computer. Named by the page, it spares
// the web view looking each new size and weight of text up along the whole stack.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace shell {

// The first of `families` (CSS names; "system-ui" is the desktop's interface font) that an
// installed font has, as the web view draws it; empty when none has.
std::string page_font_family(App& app, const std::vector<std::string>& families);

}  // namespace shell
