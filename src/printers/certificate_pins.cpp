/*
 * Remembers the SHA-256 digest of the first public key shown at each place, in a JSON object on
 * disk. Taking and forgetting both hold the mutex while they read the file afresh, change the
 * object and write it whole, so threads sharing the store do not lose each other's changes. The
 * file has to be named first: without one, taking a key fails and forgetting does nothing.
 */
#include "printers/certificate_pins.h"

#include <openssl/evp.h>

#include "edition.h"
#include "json.h"
#include "library/files.h"
#include "platform/files.h"
#include "text.h"

namespace printers {
namespace {

// Files made readable by their owner only, as soon as they exist and before a byte is written.
class PrivateWrites : public platform::WriteSteps {
 public:
  platform::Below<platform::File> create(const platform::Folder& folder, const std::string& name) const override {
    auto file = platform::WriteSteps::create(folder, name);
    if (!file) return file;
    // If the mode cannot be set, the error is returned in place of the file, so nothing is handed
    // on for writing.
    if (auto private_mode = folder.set_mode(name, 0600); !private_mode)
      return platform::FileError{private_mode.error()};
    return file;
  }
};

std::string digest_of(std::span<const std::uint8_t> bytes) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  // SHA-256 gives 32 bytes, so 64 hex digits. Failure gives an empty text, which callers must not
  // treat as a digest.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return hex::encode_lower(std::span(digest, length));
}

Result<json> read_pins(const std::filesystem::path& file) {
  auto bytes = platform::read_whole(file);
  if (!bytes) return fail(edition::pins_unreadable(bytes.error()));
  if (!*bytes) return json::object();
  json pins = json::parse((*bytes)->begin(), (*bytes)->end(), nullptr, false);
  bool well_formed = pins.is_object();
  // A single value that is not text makes the whole list unreadable.
  for (const auto& [place, digest] : pins.items()) well_formed = well_formed && digest.is_string();
  if (!well_formed) return fail(edition::pins_unreadable("it is not a list of certificates"));
  return pins;
}

Status write_pins(const std::filesystem::path& file, const json& pins) {
  std::string text = pins.dump(2) + "\n";
  auto written = library::write_atomic(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                       PrivateWrites());
  if (!written) return fail(edition::pins_unwritable(written.error()));
  return done();
}

}  // namespace

void CertificatePins::use_file(std::optional<std::filesystem::path> file) {
  std::lock_guard guard(mutex_);
  file_ = std::move(file);
}

Result<bool> CertificatePins::take(const std::string& place, std::span<const std::uint8_t> public_key) {
  std::string digest = digest_of(public_key);
  std::lock_guard guard(mutex_);
  if (!file_) return fail(edition::pins_unreadable("there is no configuration folder"));
  auto pins = read_pins(*file_);
  if (!pins) return fail(pins.error());
  // The check for an empty digest keeps a failed hash from matching an empty text in the file.
  if (auto pinned = pins->find(place); pinned != pins->end()) return !digest.empty() && *pinned == digest;
  // Must come before the assignment below, or a failed hash would be pinned as the place's
  // certificate.
  if (digest.empty()) return false;
  (*pins)[place] = digest;
  // A new key is accepted only once its pin is stored; when writing fails, the caller gets the
  // error instead of true.
  if (auto written = write_pins(*file_, *pins); !written) return fail(written.error());
  return true;
}

Status CertificatePins::forget(const std::string& place) {
  std::lock_guard guard(mutex_);
  if (!file_) return done();
  auto pins = read_pins(*file_);
  // An unreadable file is replaced: forgetting is how the user starts over.
  json kept = pins ? std::move(*pins) : json::object();
  // Only a readable file without this place is left as it is. An unreadable one goes on to be
  // replaced by an empty object, which drops the pins of all other places too.
  if (pins && !kept.contains(place)) return done();
  kept.erase(place);
  return write_pins(*file_, kept);
}

CertificatePins& certificate_pins() {
  static CertificatePins pins;
  return pins;
}

}  // namespace printers
