// What a request to a printer may be made of: the printer's address, the method, the headers and
// the path, each checked before anything is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace printers {

// A printer's address: http(s)://host[:port][/path], nothing more.
struct Address {
  std::string scheme;  // "http" or "https"
  std::string host;    // a name, an IPv4 address, or an IPv6 address in brackets; in lower case
  std::uint16_t port = 0;  // as given, or the scheme's own
  std::string base;        // the path after the port, without a final "/"; often empty

  // "host:port", the place a certificate is pinned for.
  std::string place() const;
  // The address of `path` (which begins with "/") on this printer.
  std::string url_of(std::string_view path) const;
};

// The address, or none when `url` is not one.
std::optional<Address> read_address(std::string_view url);

// An HTTP token: a method or a header's name.
bool is_token(std::string_view text);
// A header's value: no control character but tab.
bool is_header_value(std::string_view text);
// A path as sent to the printer: it begins with "/", holds visible ASCII only, no "\" or "#", and
// before any "?" no "//" and no "." or ".." part (nor one written with "%2e", or a "/" written as "%2f").
bool is_safe_path(std::string_view path);
// The part of the path before any "?".
std::string_view path_part(std::string_view path);

}  // namespace printers
