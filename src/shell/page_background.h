// The page's background colour, which the window shows from its first frame, before the page is
// drawn: read from the page's computed style, kept between runs as "#rrggbb".
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  auto operator<=>(const Rgb&) const = default;
};

// The stylesheet's background of the dark look, the page's look until it is changed
// (--color-bg in desktop/src/styles.css).
inline constexpr Rgb dark_page_background{7, 7, 14};

// An opaque colour as the page's computed style writes it, "rgb(7, 7, 14)"; none for anything else,
// such as the transparent background of a page whose stylesheet has not applied yet.
std::optional<Rgb> computed_color(std::string_view text);

// "#07070e", and back (six hexadecimal digits in either case).
std::string hex_color(Rgb color);
std::optional<Rgb> parse_hex_color(std::string_view text);

}  // namespace shell
