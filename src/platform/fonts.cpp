/*
 * Asks fontconfig which family it would draw a name in, and accepts the answer only if it is a
 * real match. The name goes through the configuration's substitutions, the best font is looked up,
 * and its families are compared with the substituted name. Generic names skip that comparison, as
 * any font is a right answer for them.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>
#include <string>

#include <glib.h>

namespace platform::fonts {
namespace {

struct PatternRelease {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternRelease>;

// Names that stand for fontconfig's own choice rather than for one family.
bool generic(std::string_view family) {
  constexpr std::array<std::string_view, 4> names{"sans-serif", "serif", "monospace", "sans"};
  for (std::string_view name : names)
    if (family.size() == name.size() && g_ascii_strncasecmp(family.data(), name.data(), name.size()) == 0) return true;
  return false;
}

bool same_name(const FcChar8* found, const FcChar8* wanted) {
  return FcStrCmpIgnoreCase(found, wanted) == 0;
}

// A font can carry several family names, for instance one per language, so each index is tried
// until fontconfig reports no more.
bool has_family(FcPattern* font, const FcChar8* wanted) {
  FcChar8* found = nullptr;
  for (int at = 0; FcPatternGetString(font, FC_FAMILY, at, &found) == FcResultMatch; ++at)
    if (same_name(found, wanted)) return true;
  return false;
}

}  // namespace

std::optional<std::string> drawn_family(std::string_view family) {
  // A `string_view` need not end in a zero byte, which fontconfig's C strings require.
  std::string name(family);
  Pattern pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str())))
    return std::nullopt;
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  // The name as the configuration leaves it: a strong alias puts its target first.
  FcChar8* configured = nullptr;
  if (FcPatternGetString(pattern.get(), FC_FAMILY, 0, &configured) != FcResultMatch) return std::nullopt;
  // Copied because `configured` points into the pattern, which is changed on the next line.
  std::string wanted(reinterpret_cast<const char*>(configured));
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern font(FcFontMatch(nullptr, pattern.get(), &result));
  if (!font || result != FcResultMatch) return std::nullopt;
  // FcFontMatch gives the nearest font even when the family is not installed. If the configuration
  // binds "Arial" strongly to "Liberation Sans", `wanted` is "Liberation Sans" and a font of that
  // family passes.
  if (!generic(family) && !has_family(font.get(), reinterpret_cast<const FcChar8*>(wanted.c_str()))) return std::nullopt;
  FcChar8* drawn = nullptr;
  if (FcPatternGetString(font.get(), FC_FAMILY, 0, &drawn) != FcResultMatch) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(drawn));
}

}  // namespace platform::fonts
