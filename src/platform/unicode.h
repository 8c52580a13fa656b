// Unicode rules the standard library lacks.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` (UTF-8) lower-cased by the Unicode rules.
std::string lower_case(std::string_view text);

// `text` (valid UTF-8) in Normalization Form C, where "e" + U+0301 becomes "é".
std::string nfc(std::string_view text);

}  // namespace platform
