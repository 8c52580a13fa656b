#include "text.h"

#include <cstdint>

namespace text {
namespace {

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
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return {1, true};
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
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

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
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

std::string percent_decode(std::string_view encoded) {
  std::string bytes;
  bytes.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    int high = -1, low = -1;
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      high = hex_value(encoded[i + 1]);
      low = hex_value(encoded[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      bytes.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      bytes.push_back(encoded[i]);
    }
  }
  return lossy_utf8(bytes);
}

}  // namespace text
