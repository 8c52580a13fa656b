/*
 * Walks the font stack in order and returns the first family for which the platform names a drawn
 * one.
 */
#include "shell/page_font.h"

#include "platform/fonts.h"

namespace shell {

std::string page_font_family(App& app, const std::vector<std::string>& families) {
  for (const std::string& family : families) {
    std::string name = family == "system-ui" ? app.interface_font_family() : family;
    if (name.empty()) continue;
    if (auto drawn = platform::fonts::drawn_family(name)) return *drawn;
  }
  return {};
}

}  // namespace shell
