// The printers on the user's network (OctoPrint, PrusaLink, Moonraker) as the page reaches them: each
// printer's API key in this computer's keyring, and requests the page asks for, sent only when
// they are on the list of what that kind of printer is asked, with the key added here and never
// shown to the page. A request's failure is a kinded text: "timeout", "refused", "dns" or "other",
// a colon, and the sentence for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json.h"
#include "lib/call.h"
#include "result.h"

namespace printers {

// Keeps the printer's key for `id` with the address and type it is for, or removes it when `key`
// is empty. Either way the certificates pinned for the old and the new address are forgotten.
Status printer_key_save(const std::string& id, const std::string& url, const std::string& api_type,
                        const std::string& key);
// `printer_key_save` with the id alone.
Status printer_key_forget(const std::string& id);
// "none", "saved" (a key for this address) or "otherAddress" (a key saved for another one).
Result<std::string> printer_key_state(const std::string& id, const std::string& url);

// Request result {status, body}: the printer's answer, whatever its status, its body as text.
Result<json> printer_request(const std::string& id, const std::string& url, const std::string& method,
                             const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::optional<std::string>& body, std::uint64_t timeout_ms);
// `printer_request` with the raw body's bytes and the x-printer- headers.
Result<json> printer_send_bytes(const lib::RawRequest& request);
// A camera picture (JPEG or PNG) from the printer.
Result<Bytes> printer_snapshot(const std::string& id, const std::string& url, const std::string& path);

// Where the certificates first seen at each printer's address are pinned: printer-certificates.json
// in the configuration folder. Set at start-up; until then nothing is pinned and https fails.
void use_certificate_file(std::filesystem::path file);

}  // namespace printers
