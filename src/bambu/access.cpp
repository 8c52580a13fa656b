/*
 * Reads the saved key anew on each call and yields it only if type, address and content all fit
 * the printer; also joins host and port into one place name.
 */
#include "bambu/access.h"

#include "edition.h"
#include "printers/keys.h"

namespace bambu {

Result<std::string> access_code(const Printer& printer) {
  auto saved = printers::saved_key(printer.id);
  if (!saved) return fail(saved.error());
  if (!*saved || (*saved)->api_type != "bambu" || (*saved)->url != printer.url || (*saved)->key.empty())
    return fail(edition::bambu_no_access_code);
  return (*saved)->key;
}

std::string placed(const std::string& host, std::uint16_t port) {
  // A colon marks an IPv6 host: fe80::1 with 990 becomes [fe80::1]:990.
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace bambu
