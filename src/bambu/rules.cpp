/*
 * Functions without state of their own that cut or check text from the page or the printer, and
 * answer none or false for what cannot be used. merge_report is the one that changes its argument:
 * it builds the kept report up in place, calling itself for objects within objects.
 */
#include "bambu/rules.h"

#include "edition.h"
#include "text.h"

namespace bambu {

std::optional<std::string> host_of(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (url.starts_with('[')) {
    auto end = url.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    url = url.substr(1, end - 1);
  } else {
    url = url.substr(0, url.find(':'));
  }
  if (url.empty()) return std::nullopt;
  return text::ascii_lower(url);
}

bool is_usable_serial(std::string_view serial) {
  // Far longer than any serial number, short enough for a topic's two-byte length.
  constexpr std::size_t longest = 256;
  if (serial.empty() || serial.size() > longest || !text::is_utf8(serial)) return false;
  for (char32_t c : text::code_points(serial))
    if (c == '/' || c == '+' || c == '#' || text::is_control(c)) return false;
  return true;
}

std::optional<std::string> upload_name(std::string_view name) {
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::u32string kept;
  for (char32_t c : text::code_points(name))
    if (!text::is_control(c)) kept.push_back(c);
  std::string plain = text::utf8_of(kept);
  // Tested after the control characters are gone, since dropping them can leave one of these
  // names.
  if (plain.empty() || plain == "." || plain == "..") return std::nullopt;
  return plain;
}

std::optional<std::string> refusal_of(unsigned connack_code) {
  if (connack_code == 0) return std::nullopt;
  // 4: a bad user name or password; 5: not authorised.
  if (connack_code == 4 || connack_code == 5) return std::string(edition::bambu_code_refused);
  return edition::bambu_connection_refused(connack_code);
}

void merge_report(json& kept, json report) {
  if (!kept.is_object() || !report.is_object()) {
    kept = std::move(report);
    return;
  }
  // Members the report leaves out stay: {"a":{"b":1,"c":2}} with {"a":{"c":3}} keeps b at 1 and
  // sets c to 3. An array is replaced whole.
  for (auto& [key, value] : report.items()) {
    auto found = kept.find(key);
    if (found != kept.end() && found->is_object() && value.is_object()) merge_report(*found, std::move(value));
    else kept[key] = std::move(value);
  }
}

}  // namespace bambu
