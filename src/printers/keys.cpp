/*
 * Looks up, saves, forgets and compares printer keys through the platform's credential store, one
 * entry per printer id. Saving also ends the printer's sessions and drops the certificate pins of
 * its old and new addresses. Forgetting takes the same path with empty strings, so both clear the
 * same state.
 */
#include "printers/keys.h"

#include "bambu.h"
#include "edition.h"
#include "platform/credentials.h"
#include "printers.h"
#include "printers/certificate_pins.h"
#include "printers/checks.h"

namespace printers {
namespace {

namespace credentials = platform::credentials;

// Forgets the certificate pinned for the printer at `url`, if it is an address.
Status unpin(const std::string& url) {
  auto address = read_address(url);
  return address ? certificate_pins().forget(address->place()) : done();
}

}  // namespace

Result<std::optional<SavedKey>> saved_key(const std::string& id) {
  auto found = credentials::find(key_service, id);
  if (!found) return fail(found.error());
  if (!*found) return std::optional<SavedKey>();
  return std::optional<SavedKey>(SavedKey{(*found)->url, (*found)->api_type, (*found)->secret});
}

Status printer_key_save(const std::string& id, const std::string& url, const std::string& api_type,
                        const std::string& key) {
  if (!is_header_value(key) || key.find('\t') != std::string::npos) return fail(edition::printer_key_refused);
  // Read before the entry is overwritten: its url is needed afterwards to drop the pin of the
  // address the printer had.
  auto before = saved_key(id);
  if (!before) return fail(before.error());
  Status kept = key.empty() ? credentials::forget(key_service, id)
                            : credentials::save({key_service, id, url, api_type, key});
  if (!kept) return kept;
  bambu::end_sessions_of(id);
  if (*before)
    if (auto unpinned = unpin((*before)->url); !unpinned) return unpinned;
  return unpin(url);
}

Status printer_key_forget(const std::string& id) { return printer_key_save(id, "", "", ""); }

Result<std::string> printer_key_state(const std::string& id, const std::string& url) {
  auto saved = saved_key(id);
  if (!saved) return fail(saved.error());
  if (!*saved) return std::string("none");
  // The urls are compared as text, so the same address with an added trailing slash gives
  // "otherAddress".
  return std::string((*saved)->url == url ? "saved" : "otherAddress");
}

}  // namespace printers
