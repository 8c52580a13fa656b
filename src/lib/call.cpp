/*
 * Looks up headers for commands that take the raw request instead of named arguments. Names are
 * compared without regard to ASCII case, and the first header with a matching name decides the
 * result. decoded_header builds on header, so a value refused there is never percent-decoded.
 */
#include "lib/call.h"

#include "text.h"

namespace lib {
namespace {

// Folds only A to Z, so the result doesn't depend on the locale: "X-Name" equals "x-name", while
// bytes outside ASCII must match exactly. The size check comes first because the loop indexes both
// views by the length of a.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Visible ASCII (space to tilde) and tabs only.
bool is_header_text(std::string_view value) {
  // Bytes of 128 and above fail whether char is signed or not: they are either negative, so below
  // the space, or greater than the tilde. An empty value passes.
  for (char c : value)
    if (c != '\t' && (c < ' ' || c > '~')) return false;
  return true;
}

}  // namespace

std::optional<std::string> RawRequest::header(std::string_view name) const {
  for (const auto& [key, value] : call_->headers)
    if (same_name(key, name)) {
      // An unusable value ends the search, so a later header with the same name is not tried.
      if (!is_header_text(value)) return std::nullopt;
      return value;
    }
  return std::nullopt;
}

// An absent or refused header gives none before any decoding. What percent_decode makes of the
// text is passed on as it is, without a second check for visible ASCII.
std::optional<std::string> RawRequest::decoded_header(std::string_view name) const {
  auto value = header(name);
  if (!value) return std::nullopt;
  return text::percent_decode(*value);
}

}  // namespace lib
