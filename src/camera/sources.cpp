/*
 * Decides where a printer's pictures are fetched from and keeps the typed camera addresses in the
 * keyring. An address is checked by read_camera_address before it is stored, and source_of later
 * prefers the stored one to the printer's own stream. What source_of answers has not been parsed
 * again, so whoever connects to it has to parse it.
 */
#include "camera/sources.h"

#include <curl/curl.h>

#include <memory>

#include "camera.h"
#include "edition.h"
#include "platform/credentials.h"
#include "text.h"

namespace camera {
namespace {

namespace credentials = platform::credentials;

struct UrlCloser {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextCloser {
  void operator()(char* text) const { curl_free(text); }
};

// One part of a parsed address, copied into a string. The text curl_url_get hands out belongs to
// the caller, so it is held in a pointer that frees it with curl_free.
std::optional<std::string> part_of(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
  std::unique_ptr<char, TextCloser> owned(value);
  return std::string(value);
}

bool has_control_characters(std::string_view text) {
  // Read as unsigned char, so that bytes of 0x80 and above, as in UTF-8 text, are not negative and
  // taken for control characters.
  for (unsigned char each : text)
    if (each < 0x20 || each == 0x7F) return true;
  return false;
}

}  // namespace

std::optional<CameraAddress> read_camera_address(std::string_view text) {
  // Refusing control characters also refuses a NUL, so c_str() below passes libcurl the whole
  // text.
  if (text.empty() || has_control_characters(text) || text.find(' ') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlCloser> url(curl_url());
  std::string owned(text);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = part_of(url.get(), CURLUPART_SCHEME);
  auto host = part_of(url.get(), CURLUPART_HOST);
  // The flag fills in the scheme's usual port when none is given. With https, the host "Cam" and
  // "cam:443" both become the place "cam:443" and share one pin.
  auto port = part_of(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port || host->empty()) return std::nullopt;
  std::string lower = text::ascii_lower(*scheme);
  if (lower != "http" && lower != "https") return std::nullopt;
  return CameraAddress{owned, text::ascii_lower(*host) + ":" + *port, lower == "https"};
}

bool is_usable_stream_path(const std::optional<std::string>& path) {
  return path && path->starts_with('/') && path->find("://") == std::string::npos;
}

Result<std::optional<std::string>> source_of(const std::string& id, const std::string& url,
                                             const std::optional<std::string>& stream_path) {
  auto saved = credentials::find(address_service, id);
  // A keyring that cannot be read is a failure, not a missing address; the printer's stream is not
  // used in its place.
  if (!saved) return fail(saved.error());
  if (*saved) return std::optional<std::string>((*saved)->secret);
  if (!is_usable_stream_path(stream_path) || url.empty()) return std::optional<std::string>();
  // Trailing slashes go because the path brings its own: "host//" and "/cam" join to "host/cam".
  std::string base = url;
  while (base.ends_with('/')) base.pop_back();
  return std::optional<std::string>(base + *stream_path);
}

Status camera_address_save(const std::string& id, const std::string& address) {
  std::string typed = text::trim_white_space(address);
  // Nothing but white space counts as empty and removes the saved address.
  if (typed.empty()) return credentials::forget(address_service, id);
  if (!read_camera_address(typed)) return fail(edition::camera_address_refused);
  return credentials::save({address_service, id, "", "", typed});
}

Result<bool> camera_address_state(const std::string& id) {
  auto saved = credentials::find(address_service, id);
  if (!saved) return fail(saved.error());
  return saved->has_value();
}

}  // namespace camera
