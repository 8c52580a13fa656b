/*
 * Passes text to GLib with its length, so the view needs no terminating zero, and copies GLib's
 * allocated answer into a std::string before freeing it.
 */
#include "platform/unicode.h"

#include <glib.h>

#include <memory>

namespace platform {

std::string lower_case(std::string_view text) {
  std::unique_ptr<char, decltype(&g_free)> lowered(
      g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
  return lowered ? std::string(lowered.get()) : std::string(text);
}

bool is_letter_or_digit(char32_t c) { return g_unichar_isalnum(static_cast<gunichar>(c)); }

std::string nfc(std::string_view text) {
  std::unique_ptr<char, decltype(&g_free)> composed(
      g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC), &g_free);
  // GLib answers null for invalid UTF-8; the text then comes back unchanged.
  return composed ? std::string(composed.get()) : std::string(text);
}

}  // namespace platform
