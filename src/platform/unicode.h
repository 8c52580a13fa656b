// Unicode rules the standard library lacks.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` (UTF-8) lower-cased by the Unicode rules.
std::string lower_case(std::string_view text);

}  // namespace platform
