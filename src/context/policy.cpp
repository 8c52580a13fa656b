#include "context/context.h"

namespace context {

std::string policy_header(const AppContext& context, const std::vector<std::string>& script_hashes,
                          std::string_view raw_answer_origin) {
  std::string header;
  for (const auto& [name, sources] : context.security_policy) {
    if (!header.empty()) header += "; ";
    header.append(name).append(" ").append(sources);
    if (name == "script-src")
      for (const std::string& hash : script_hashes) header += " " + hash;
    // The loopback server of raw answers listens on a port chosen at each start: exactly that one.
    if (name == "connect-src" && !raw_answer_origin.empty()) header += " " + std::string(raw_answer_origin);
  }
  return header;
}

}  // namespace context
