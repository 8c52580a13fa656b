/*
 * Converts a colour between the browser's computed "rgb(r, g, b)" text, an Rgb value and
 * "#rrggbb". Both parsers take the whole text or give none. For the computed form, small helpers
 * eat the view from the front, so each step starts where the last one ended.
 */
#include "shell/page_background.h"

#include <array>
#include <charconv>

namespace shell {
namespace {

// A whole number 0..255 at the start of `text`, which then starts after it.
std::optional<std::uint8_t> channel(std::string_view& text) {
  unsigned value = 256;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An unsigned number takes no minus sign, so "-1" fails as a text without digits does, while
  // "256" is read and then fails on the range.
  if (error != std::errc() || value > 255) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return static_cast<std::uint8_t>(value);
}

bool skip(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

}  // namespace

std::optional<Rgb> computed_color(std::string_view text) {
  if (!skip(text, "rgb(")) return std::nullopt;
  auto red = channel(text);
  if (!red || !skip(text, ", ")) return std::nullopt;
  auto green = channel(text);
  if (!green || !skip(text, ", ")) return std::nullopt;
  auto blue = channel(text);
  // What is left must be exactly the closing bracket, so a fourth part or trailing text gives
  // none.
  if (!blue || text != ")") return std::nullopt;
  return Rgb{*red, *green, *blue};
}

std::string hex_color(Rgb color) {
  constexpr char digits[] = "0123456789abcdef";
  std::string text = "#";
  for (std::uint8_t value : {color.red, color.green, color.blue}) {
    // The high half comes first: 14 is 0x0e and becomes "0e".
    text += digits[value >> 4];
    text += digits[value & 15];
  }
  return text;
}

std::optional<Rgb> parse_hex_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 3> values{};
  for (std::size_t at = 0; at < values.size(); ++at) {
    const char* start = text.data() + 1 + 2 * at;
    auto [end, error] = std::from_chars(start, start + 2, values.at(at), 16);
    // Both digits must be used up: "0g" stops after one digit without an error, and only the end
    // pointer tells.
    if (error != std::errc() || end != start + 2) return std::nullopt;
  }
  return Rgb{values[0], values[1], values[2]};
}

}  // namespace shell
