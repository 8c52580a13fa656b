// Unicode rules the standard library lacks.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` (UTF-8) lower-cased by the Unicode rules.
std::string lower_case(std::string_view text);

// A letter or a digit of any script (Unicode categories L and N).
bool is_letter_or_digit(char32_t c);

// `text` (valid UTF-8) in Normalization Form C, where "e" + U+0301 becomes "é".
std::string nfc(std::string_view text);

}  // namespace platform
