// Uploads to a printer in LAN mode: implicit FTPS on port 990, the access code as the password, the
// file's bytes from memory.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>

#include "bambu.h"
#include "bambu/access.h"
#include "bambu/rules.h"
#include "edition.h"
#include "http.h"
#include "printers/certificate_pins.h"
#include "runtime.h"

namespace bambu {
namespace {

constexpr std::uint16_t ftps_port = 990;
// The failure sentences at the end of bambu_upload state these limits in words, so both must
// change together.
constexpr std::chrono::seconds most_upload_time{600};
constexpr long slowest_bytes_a_second = 1024;
constexpr std::chrono::seconds slow_for{30};

// A view of the bytes not yet sent; the request that owns them must outlive the transfer.
struct Source {
  std::span<const std::uint8_t> left;
};

// curl calls this for each next piece, and a return of 0 ends the file. With 20,000 bytes and room
// for 16,384, the calls give 16,384, then 3,616, then 0.
std::size_t give_bytes(char* into, std::size_t size, std::size_t count, void* user) {
  auto& source = *static_cast<Source*>(user);
  std::size_t length = std::min(size * count, source.left.size());
  std::memcpy(into, source.left.data(), length);
  source.left = source.left.subspan(length);
  return length;
}

// curl stops the transfer on a 1 from here and ends with CURLE_ABORTED_BY_CALLBACK.
int keep_going(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return runtime::stopping() ? 1 : 0; }

std::string lowered_first(std::string words) {
  // tolower is undefined for a negative char, so the byte is made unsigned first.
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

struct EasyCloser {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

}  // namespace

// Checks what the request gave before making a curl handle, then sends the file in one blocking
// call. The callbacks reach source, place and pin_problem by pointer or reference, so these must
// stay alive until curl_easy_perform has returned.
Status bambu_upload(shell::App&, const lib::RawRequest& request) {
  const Bytes* bytes = request.bytes();
  if (!bytes) return fail(edition::expected_file_bytes);
  Printer printer{request.decoded_header("x-printer-id").value_or(""), request.decoded_header("x-printer-url").value_or(""), "", ""};
  auto name = upload_name(request.decoded_header("x-file-name").value_or(""));
  if (!name) return fail(edition::bambu_file_unnamed);
  auto host = host_of(printer.url);
  if (!host) return fail(edition::printer_address_refused);
  printer.host = *host;
  auto code = access_code(printer);
  if (!code) return fail(code.error());

  std::unique_ptr<CURL, EasyCloser> easy(http::new_handle());
  if (!easy) return fail(edition::bambu_upload_failed("the file transfer could not be set up"));
  CURL* handle = easy.get();
  // Escaped, a name with "#", "?" or "%" in it stays one segment of the URL's path. curl allocates
  // the result, so curl_free has to release it.
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(handle, name->data(), static_cast<int>(name->size())), curl_free);
  if (!escaped) return fail(edition::bambu_upload_failed("the file transfer could not be set up"));
  std::string place = placed(printer.host, ftps_port);
  std::string url = "ftps://" + place + "/" + escaped.get();

  // Tells two refusals apart: it is set when take() itself failed, and stays empty when the key
  // was turned down.
  std::optional<std::string> pin_problem;
  http::CertificateJudge judge{[&](std::span<const std::uint8_t> public_key) {
    auto taken = printers::certificate_pins().take(place, public_key);
    if (!taken) pin_problem = taken.error();
    return taken && *taken;
  }};
  http::judge_certificates(handle, judge);
  Source source{*bytes};
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftps");
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Demands TLS on the control connection and the data connection alike.
  curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  // At TLS 1.3 the server sends session tickets on each data connection, which an upload never
  // reads; closing it with them unread resets the connection, and the server can lose the file's
  // last bytes and refuse it (426). TLS 1.2 sends nothing after the handshake.
  constexpr long tls_1_2_only =
      static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, tls_1_2_only);
  curl_easy_setopt(handle, CURLOPT_USERNAME, "bblp");
  curl_easy_setopt(handle, CURLOPT_PASSWORD, code->c_str());
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, give_bytes);
  curl_easy_setopt(handle, CURLOPT_READDATA, &source);
  // curl_easy_setopt takes its value as a variable argument, so nothing converts it: the cast must
  // give the very type the option reads, curl_off_t here and long for the times below.
  curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes->size()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(most_upload_time).count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, slowest_bytes_a_second);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(slow_for.count()));
  // curl calls the progress function only when this is 0; without it, closing the program would
  // not stop an upload.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, keep_going);

  auto started = std::chrono::steady_clock::now();
  CURLcode done_code = curl_easy_perform(handle);
  if (done_code == CURLE_OK) return done();
  // Comes before the switch, so that a refused certificate gets its own sentence whatever code
  // curl ended with.
  if (judge.refused) return fail(pin_problem ? *pin_problem : edition::printer_certificate_changed(printer.host, ftps_port));
  switch (done_code) {
    case CURLE_LOGIN_DENIED: return fail(edition::bambu_code_refused);
    case CURLE_ABORTED_BY_CALLBACK: return fail(edition::closing);
    case CURLE_OPERATION_TIMEDOUT:
      // The speed limit and the limit on the whole time end in the same code, so the time spent
      // decides: 45 seconds gives the first sentence, 600 or more the second.
      if (std::chrono::steady_clock::now() - started < most_upload_time)
        return fail(edition::bambu_upload_failed("it took less than 1 KB a second for 30 seconds"));
      return fail(edition::bambu_upload_failed("it was not done within 10 minutes"));
    default: return fail(edition::bambu_upload_failed(lowered_first(curl_easy_strerror(done_code))));
  }
}

}  // namespace bambu
