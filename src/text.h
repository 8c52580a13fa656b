// Text helpers shared by the native commands. Counts are characters (Unicode scalar values).
#pragma once

#include <string>
#include <string_view>

namespace text {

// Each "%" followed by two hexadecimal digits becomes that byte; the bytes are then read as UTF-8
// with every invalid sequence replaced by U+FFFD.
std::string percent_decode(std::string_view encoded);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace text
