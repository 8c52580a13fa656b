// Secrets kept in this computer's keyring (the Secret Service, through libsecret): printer keys,
// camera addresses, the camera-share key. An entry is addressed by a service and a user name and
// says what it is for (an address and a printer type). Every call answers within 5 seconds: a
// keyring that is locked, absent or slow fails instead of holding the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace platform::credentials {

struct Credential {
  std::string service;  // such as "Corvantile printer"
  std::string user;     // such as a printer's id
  std::string url;
  std::string api_type;
  std::string secret;
};

// The entry of `service` and `user`, or none.
Result<std::optional<Credential>> find(std::string_view service, std::string_view user);
// Keeps `credential`, replacing every entry of its service and user.
Status save(const Credential& credential);
// Removes every entry of `service` and `user`; none there counts as removed.
Status forget(std::string_view service, std::string_view user);

}  // namespace platform::credentials
