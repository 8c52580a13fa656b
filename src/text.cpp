/*
 * Decodes and encodes UTF-8 by hand, and filters text character by character or byte by byte.
 * `decode_step` alone judges whether bytes are valid; `lossy_utf8`, `is_utf8` and `each_char` all
 * advance by the length it returns, so they agree on where a character ends. The helpers that
 * count or select characters are callbacks run by `each_char`, which end the walk by answering
 * false. Nothing is kept between calls, so the order of calls does not matter.
 */
#include "text.h"

#include <algorithm>
#include <cstdint>

namespace text {
namespace {

// -1 marks a character that is no digit; `percent_decode` tests both digits for it before it
// combines them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Step {
  std::size_t length;  // bytes taken
  bool valid;          // a whole scalar value; otherwise the maximal invalid prefix, one U+FFFD
};

// One step of UTF-8 decoding, with the WHATWG rule for how much one replacement character covers.
Step decode_step(std::string_view bytes) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  // The first byte is read unchecked, so `bytes` must not be empty; the loops that call this test
  // for that first.
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return {1, true};
  std::size_t length;
  // The range the next continuation byte must fall in. Some lead bytes narrow it for the second
  // byte only.
  std::uint8_t low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the invalid
  // case, as do stray continuation bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
    // would encode a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would pass
    // U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  // The offending byte is not taken, so it starts the next step. E2 82 41 gives {2, false}, and 41
  // is then decoded by itself as "A".
  std::size_t taken = 1;
  while (taken < length) {
    if (taken == bytes.size()) return {taken, false};
    std::uint8_t next = byte(taken);
    if (next < low || next > high) return {taken, false};
    low = 0x80, high = 0xBF;
    ++taken;
  }
  return {length, true};
}

// Expects one whole valid sequence, whose size picks the masks. E2 82 AC gives 0x2000 | 0x80 |
// 0x2C = U+20AC.
char32_t code_point(std::string_view bytes) {
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(bytes[i])); };
  switch (bytes.size()) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // Only a first guess: one invalid byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    Step step = decode_step(bytes);
    if (step.valid)
      out.append(bytes.substr(0, step.length));
    else
      out.append("\xEF\xBF\xBD");
    bytes.remove_prefix(step.length);
  }
  return out;
}

std::string shown_file_name(const std::filesystem::path& path) {
  return lossy_utf8(path.filename().native());
}

namespace {

// Calls `keep(character bytes, code point)` for each character of valid UTF-8 `text` until it
// answers false. Invalid sequences count as U+FFFD.
template <typename Keep>
void each_char(std::string_view text, Keep keep) {
  while (!text.empty()) {
    Step step = decode_step(text);
    // For an invalid sequence the callback sees the three replacement bytes, while `text` advances
    // by the length of the original ones.
    std::string_view bytes = step.valid ? text.substr(0, step.length) : std::string_view("\xEF\xBF\xBD");
    if (!keep(bytes, code_point(bytes))) return;
    text.remove_prefix(step.length);
  }
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    Step step = decode_step(bytes);
    if (!step.valid) return false;
    bytes.remove_prefix(step.length);
  }
  return true;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  each_char(text, [&](std::string_view, char32_t c) {
    out.push_back(c);
    return true;
  });
  return out;
}

std::string utf8_of(std::u32string_view characters) {
  std::string out;
  for (char32_t c : characters) {
    auto byte = [&](char32_t value) { out.push_back(static_cast<char>(value)); };
    // The value's range sets the number of bytes: U+20AC lies below 0x10000 and becomes E2 82 AC.
    if (c < 0x80) {
      byte(c);
    } else if (c < 0x800) {
      byte(0xC0 | (c >> 6));
      byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      byte(0xE0 | (c >> 12));
      byte(0x80 | ((c >> 6) & 0x3F));
      byte(0x80 | (c & 0x3F));
    } else {
      byte(0xF0 | (c >> 18));
      byte(0x80 | ((c >> 12) & 0x3F));
      byte(0x80 | ((c >> 6) & 0x3F));
      byte(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_white_space(std::string_view bytes) {
  // Made valid first, so that the sizes `each_char` reports add up to true offsets into `text`.
  std::string text = lossy_utf8(bytes);
  // `start` begins past `end`, so text of white space alone leaves them crossed and gives an empty
  // string. For " a b " they end as 1 and 4, which cuts out "a b".
  std::size_t start = text.size(), end = 0, offset = 0;
  each_char(text, [&](std::string_view bytes, char32_t c) {
    if (!is_white_space(c)) {
      start = std::min(start, offset);
      end = offset + bytes.size();
    }
    offset += bytes.size();
    return true;
  });
  return start < end ? text.substr(start, end - start) : std::string();
}

std::string take_chars(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t taken = 0;
  each_char(text, [&](std::string_view bytes, char32_t) {
    // Catches a limit of 0; for other limits the return below already stops the walk at the last
    // character wanted.
    if (taken == limit) return false;
    out.append(bytes);
    return ++taken < limit;
  });
  return out;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_reserved_in_file_names(char32_t c) {
  return is_control(c) || std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos;
}

std::string take_printable(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t taken = 0;
  each_char(text, [&](std::string_view bytes, char32_t c) {
    if (taken == limit) return false;
    if (!is_control(c)) {
      out.append(bytes);
      ++taken;
    }
    return taken < limit;
  });
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Working on single bytes is enough: every byte of a multi-byte UTF-8 character is 0x80 or
  // above, so none falls between A and Z.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string keep_alnum_dash(std::string_view text) {
  std::string out;
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
  return out;
}

std::string percent_decode(std::string_view encoded) {
  std::string bytes;
  bytes.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    int high = -1, low = -1;
    // Both digits must lie inside the text; a "%4" at the end is copied as it stands.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      high = hex_value(encoded[i + 1]);
      low = hex_value(encoded[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      bytes.push_back(static_cast<char>(high * 16 + low));
      // Skips the two digits. Decoded bytes are not looked at again, so "%2541" becomes "%41" and
      // not "A".
      i += 2;
    } else {
      bytes.push_back(encoded[i]);
    }
  }
  // UTF-8 is judged only once all bytes are together, because one character may span several
  // escapes, as in "%C3%A9".
  return lossy_utf8(bytes);
}

}  // namespace text

namespace hex {

std::string encode_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out;
}

bool is_sha256(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace hex
