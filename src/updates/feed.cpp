/*
 * Turns the feed's JSON text into the release to offer, if there is one. The version, notes and
 * platforms are checked before versions are compared, so a malformed record is reported even to an
 * up-to-date program; the package's address and signature are looked at only for a newer version.
 * An empty optional means nothing to offer, a failure means a faulty record.
 */
#include "updates/feed.h"

#include "json.h"

namespace updates {
namespace {

const json* member(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool is_https_address(const std::string& address) {
  // The prefix has 8 characters, so at least one more must follow it.
  return address.size() > 8 && address.starts_with("https://");
}

}  // namespace

Result<std::optional<Release>> read_release(std::string_view record, const Version& running, const std::string& platform) {
  // With exceptions off, broken JSON gives a discarded value, which is no object and fails in the
  // next test.
  json feed = json::parse(record, nullptr, false);
  if (!feed.is_object()) return fail("the record is not a JSON object");
  const json* version = member(feed, "version");
  auto parsed = version && version->is_string() ? parse_version(version->get<std::string>()) : std::nullopt;
  if (!parsed) return fail("the record's version is not MAJOR.MINOR.PATCH");
  const json* notes = member(feed, "notes");
  if (notes && !notes->is_string() && !notes->is_null()) return fail("the record's notes are not a text");
  const json* platforms = member(feed, "platforms");
  if (platforms && !platforms->is_object()) return fail("the record's platforms are not an object");

  // With 1.4.0 running, a record of 1.4.0 or 1.3.9 offers nothing, so the feed cannot lead to an
  // older version.
  if (*parsed <= running) return std::optional<Release>();
  const json* package = platforms ? member(*platforms, platform.c_str()) : nullptr;
  if (!package) return std::optional<Release>();
  if (!package->is_object()) return fail("the record's package is not an object");
  const json* url = member(*package, "url");
  if (!url || !url->is_string() || !is_https_address(url->get<std::string>()))
    return fail("the record's package address is not an https address");
  const json* signature = member(*package, "signature");
  auto read = signature && signature->is_string() ? read_signature(signature->get<std::string>()) : std::nullopt;
  if (!read) return fail("the record's signature is not a minisign signature");

  Release release{version->get<std::string>(), std::nullopt, url->get<std::string>(), std::move(*read)};
  // Notes that are null are treated like missing ones and leave the field empty.
  if (notes && notes->is_string()) release.notes = notes->get<std::string>();
  return std::optional<Release>(std::move(release));
}

}  // namespace updates
