// The certificates the user's printers and cameras showed first, one per "host:port": their own,
// self-signed ones are taken on first sight and pinned, and any other one shown there later is
// refused before a byte is sent. Kept in printer-certificates.json beside settings.json, readable
// by its owner only, each change written whole through a temporary file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "result.h"

namespace printers {

class CertificatePins {
 public:
  // The file; none: no configuration folder is known, and nothing can be pinned.
  void use_file(std::optional<std::filesystem::path> file);

  // Whether `public_key` (the DER of a certificate's public key) is the one pinned for `place`;
  // with nothing pinned there yet it is pinned now, and taken.
  Result<bool> take(const std::string& place, std::span<const std::uint8_t> public_key);
  // Forgets what is pinned for `place`; nothing there counts as forgotten.
  Status forget(const std::string& place);

 private:
  std::mutex mutex_;
  std::optional<std::filesystem::path> file_;
};

// The program's one pin store.
CertificatePins& certificate_pins();

}  // namespace printers
