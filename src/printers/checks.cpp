/*
 * Checks the parts of a printer request as text, without resolving names or touching the network.
 * An address is split into scheme, host, port and base path, and the base has to pass the same
 * path check as a request's own path. Names and paths are compared with explicit lists of allowed
 * characters, so anything not foreseen is refused.
 */
#include "printers/checks.h"

#include <cctype>
#include <charconv>

#include "text.h"

namespace printers {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// IPv4 addresses pass here too, being only digits and dots. "@" is not allowed, so an address with
// a user name in it is refused.
bool is_host_name(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host)
    if (!is_alnum(c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

bool is_ipv6_literal(std::string_view host) {
  // The shortest literal, "[::]", has four characters.
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  for (char c : host.substr(1, host.size() - 2))
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  return true;
}

std::optional<std::uint16_t> read_port(std::string_view digits) {
  unsigned value = 0;
  // At most five digits, so the value stays within 99999 and the range check below can settle it;
  // an empty port, as in "host:", is refused.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool has_control(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// A path's characters as RFC 3986 allows them: unreserved, sub-delims, ":", "@", "/" and "%".
bool is_path_char(char c) {
  return is_alnum(c) || std::string_view("-._~!$&'()*+,;=:@/%").find(c) != std::string_view::npos;
}

}  // namespace

std::string Address::place() const { return host + ":" + std::to_string(port); }

std::string Address::url_of(std::string_view path) const {
  return scheme + "://" + host + ":" + std::to_string(port) + base + std::string(path);
}

std::optional<Address> read_address(std::string_view url) {
  Address address;
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  address.scheme = text::ascii_lower(url.substr(0, scheme_end));
  if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(scheme_end + 3);
  std::string_view authority = rest.substr(0, rest.find('/'));
  std::string_view base = rest.substr(authority.size());

  std::string_view host = authority;
  std::optional<std::uint16_t> port = address.scheme == "https" ? 443 : 80;
  auto colon = authority.rfind(':');
  // A colon starts a port only when no "]" follows it. In "[fe80::1]" the last colon belongs to
  // the host and the scheme's port stays; in "[fe80::1]:7125" the port is 7125.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = read_port(authority.substr(colon + 1));
  }
  if (!port || !(is_host_name(host) || is_ipv6_literal(host))) return std::nullopt;
  address.host = text::ascii_lower(host);
  address.port = *port;

  while (base.ends_with('/')) base.remove_suffix(1);
  // "?" and "#" are not path characters, so an address with a query or a fragment is refused.
  for (char c : base)
    if (!is_path_char(c)) return std::nullopt;
  if (base.find("//") != std::string_view::npos || (!base.empty() && !is_safe_path(base))) return std::nullopt;
  address.base = std::string(base);
  return address;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_alnum(c) && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  return true;
}

bool is_header_value(std::string_view text) {
  // Carriage return and line feed are among the refused characters, so a value cannot begin a new
  // header line.
  for (char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

std::string_view path_part(std::string_view path) { return path.substr(0, path.find('?')); }

bool is_safe_path(std::string_view path) {
  if (!path.starts_with('/')) return false;
  // Bytes above 0x7F are refused whether char is signed or not: they are negative and fall under
  // the first test, or exceed "~" and fall under the second.
  for (char c : path)
    if (c <= ' ' || c > '~' || c == '\\' || c == '#') return false;
  std::string_view before_query = path_part(path);
  if (before_query.find("//") != std::string_view::npos) return false;
  std::size_t start = 1;
  // For "/webcam/" the last round starts at 8, the path's size, where substr still gives an empty
  // part; the next start lies past the end.
  while (start <= before_query.size()) {
    auto end = before_query.find('/', start);
    if (end == std::string_view::npos) end = before_query.size();
    // Decoding comes after splitting, so "%2e%2e" is seen as ".." and "%2f" as a "/" inside a
    // part, and both are refused. The query is not decoded or split.
    std::string part = text::percent_decode(before_query.substr(start, end - start));
    if (part == "." || part == ".." || part.find_first_of("/\\") != std::string::npos || has_control(part))
      return false;
    start = end + 1;
  }
  return true;
}

}  // namespace printers
