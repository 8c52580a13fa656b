// Text helpers shared by the native commands. Counts are characters (Unicode scalar values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace text {

// Each "%" followed by two hexadecimal digits becomes that byte; the bytes are then read as UTF-8
// with every invalid sequence replaced by U+FFFD.
std::string percent_decode(std::string_view encoded);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The first `limit` characters of `text` (all of it when shorter). A cut adds no mark.
std::string take_chars(std::string_view text, std::size_t limit);

// The characters that are not control characters (U+0000–U+001F, U+007F–U+009F), until `limit` of
// them are taken; control characters are dropped and do not count.
std::string take_printable(std::string_view text, std::size_t limit);

// Only the ASCII letters, digits and "-" of `text`.
std::string keep_alnum_dash(std::string_view text);

}  // namespace text

namespace hex {

// Two lower-case hexadecimal digits per byte, high digit first.
std::string encode_lower(std::span<const std::uint8_t> bytes);

}  // namespace hex
