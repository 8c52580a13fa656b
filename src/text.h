// Text helpers shared by the native commands. Counts are characters (Unicode scalar values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace text {

// Each "%" followed by two hexadecimal digits becomes that byte; the bytes are then read as UTF-8
// with every invalid sequence replaced by U+FFFD.
std::string percent_decode(std::string_view encoded);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The file name of `path` for texts the user reads: its bytes as `lossy_utf8` makes them.
std::string shown_file_name(const std::filesystem::path& path);

// True when the bytes are valid UTF-8.
bool is_utf8(std::string_view bytes);

// The characters of `text` (invalid sequences count as U+FFFD).
std::u32string code_points(std::string_view text);

// The characters as UTF-8.
std::string utf8_of(std::u32string_view characters);

// A control character: U+0000–U+001F or U+007F–U+009F.
bool is_control(char32_t c);

// A character that a file name may not hold on some file system the library travels to: a control
// character or one of " * / : < > ? \ |.
bool is_reserved_in_file_names(char32_t c);

// Unicode white space: U+0009–U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// `bytes` as UTF-8 (invalid sequences become U+FFFD) without white space at either end.
std::string trim_white_space(std::string_view bytes);

// The first `limit` characters of `text` (all of it when shorter). A cut adds no mark.
std::string take_chars(std::string_view text, std::size_t limit);

// The characters that are not control characters (U+0000–U+001F, U+007F–U+009F), until `limit` of
// them are taken; control characters are dropped and do not count.
std::string take_printable(std::string_view text, std::size_t limit);

// `text` with A to Z turned into a to z; other bytes unchanged.
std::string ascii_lower(std::string_view text);

// Only the ASCII letters, digits and "-" of `text`.
std::string keep_alnum_dash(std::string_view text);

}  // namespace text

namespace hex {

// Two lower-case hexadecimal digits per byte, high digit first.
std::string encode_lower(std::span<const std::uint8_t> bytes);

// True for a SHA-256 digest as `encode_lower` writes it: 64 lower-case hexadecimal digits.
bool is_sha256(std::string_view text);

}  // namespace hex
