// The printer commands the page calls: requests with a JSON or a raw body, and camera pictures.
#include <algorithm>

#include "edition.h"
#include "printers.h"
#include "printers/certificate_pins.h"
#include "printers/exchange.h"
#include "text.h"

namespace printers {
namespace {

constexpr std::chrono::milliseconds picture_time_limit{10'000};
// 16,777,216 bytes. exchange gathers the whole answer in memory, so a picture needs a bound.
constexpr std::uint64_t most_picture_bytes = std::uint64_t{16} * 1024 * 1024;

// JSON strings hold UTF-8, so the body passes through lossy_utf8; a binary answer is not kept byte
// for byte.
json request_result(const Reply& reply) {
  std::string_view body(reinterpret_cast<const char*>(reply.body.data()), reply.body.size());
  return json{{"status", reply.status}, {"body", text::lossy_utf8(body)}};
}

// Only a failed exchange becomes an error, with its kind in front. A printer's 404 is an ordinary
// result with status 404, which the page has to judge.
Result<json> answer_of(const Outgoing& outgoing) {
  auto reply = exchange(outgoing);
  if (!reply) return fail(kinded(reply.failure()));
  return request_result(*reply);
}

// Judges by the first bytes alone. The size is compared first because std::equal reads as many
// bytes as the signature has, and a short body may hold fewer.
bool is_picture(const Bytes& bytes) {
  constexpr std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
  constexpr std::uint8_t png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  auto starts_with = [&bytes](std::span<const std::uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
  };
  return starts_with(jpeg) || starts_with(png);
}

}  // namespace

Result<json> printer_request(const std::string& id, const std::string& url, const std::string& method,
                             const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::optional<std::string>& body, std::uint64_t timeout_ms) {
  // A missing body and an empty one are sent alike, as an empty view. The view points into the
  // caller's string, which outlives the call.
  return answer_of({.id = id,
                    .url = url,
                    .method = method,
                    .path = path,
                    .headers = headers,
                    .body = body ? std::string_view(*body) : std::string_view(),
                    .time_limit = time_limit(timeout_ms)});
}

Result<json> printer_send_bytes(const lib::RawRequest& request) {
  const Bytes* bytes = request.bytes();
  // This failure never passes through kinded, so its "other:" is written out here.
  if (!bytes) return fail(std::string("other:") + edition::expected_file_bytes);
  // Missing headers become empty texts. exchange then refuses an empty address, method or path, so
  // they need no checks of their own here.
  Outgoing outgoing{.id = request.decoded_header("x-printer-id").value_or(""),
                    .url = request.decoded_header("x-printer-url").value_or(""),
                    .method = request.decoded_header("x-printer-method").value_or(""),
                    .path = request.decoded_header("x-printer-path").value_or(""),
                    .body = std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                    .time_limit = time_limit(request.header("x-printer-timeout"))};
  // Only these two headers are passed on to the printer, each only when present; the content type
  // is decoded first, while the print flag goes as it came.
  if (auto type = request.decoded_header("x-printer-content-type")) outgoing.headers.emplace_back("Content-Type", *type);
  if (auto print = request.header("x-printer-print-after-upload")) outgoing.headers.emplace_back("Print-After-Upload", *print);
  return answer_of(outgoing);
}

// Goes through exchange like other requests, so the path must be on the printer's list for GET,
// and the saved key is added under the same conditions.
Result<Bytes> printer_snapshot(const std::string& id, const std::string& url, const std::string& path) {
  auto reply = exchange({.id = id,
                         .url = url,
                         .method = "GET",
                         .path = path,
                         .time_limit = picture_time_limit,
                         .most_answer_bytes = most_picture_bytes,
                         .too_large = edition::camera_picture_too_large});
  // Unlike the JSON commands, this one does not call kinded, so no kind is put before the error.
  if (!reply) return fail(reply.error());
  // A 404 and a 200 whose body is an HTML page give the same error.
  if (reply->status < 200 || reply->status > 299 || !is_picture(reply->body)) return fail(edition::not_a_camera_picture);
  return std::move(reply->body);
}

void use_certificate_file(std::filesystem::path file) { certificate_pins().use_file(std::move(file)); }

}  // namespace printers
