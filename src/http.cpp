/*
 * Runs one HTTP request to its end on the calling thread with a libcurl easy handle made for that
 * call. send sets the options, libcurl calls back for body bytes, progress and, when asked, the
 * server's certificate, and these callbacks leave their verdicts in a Transfer on send's stack.
 * After the transfer those verdicts are read before libcurl's own code, because libcurl knows only
 * that a callback said no. Process-wide state is limited to libcurl's set-up and the authorities
 * file, which a mutex guards.
 */
#include "http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>

#include "runtime.h"
#include "text.h"

namespace http {
namespace {

struct EasyCloser {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCloser {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::mutex authorities_mutex;
std::optional<std::filesystem::path> test_authorities;

std::optional<std::filesystem::path> authorities() {
  // The path is copied out under the lock, so no transfer holds the mutex while it runs.
  std::lock_guard guard(authorities_mutex);
  return test_authorities;
}

// What the transfer's callbacks share with `send`.
struct Transfer {
  CURL* handle;
  const Request* request;
  const BodySink* sink;
  bool head_seen = false;
  std::uint64_t received = 0;
  std::optional<Failure> failure;
  bool status_only = false;  // ended on purpose at the first byte of a body nobody reads
  CertificateJudge judge;
};

Response response_of(CURL* handle) {
  Response response;
  // Status stays 0 when no answer came. The content type is copied because libcurl's string lives
  // only as long as the handle keeps it.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  char* type = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) response.content_type = type;
  return response;
}

// The request's head check, once, before the body's first byte; false when it ended the transfer.
bool head_taken(Transfer& transfer) {
  if (transfer.head_seen || !transfer.request->head_check) return true;
  // Marked before the check runs, so it cannot run twice, whether the body comes in many blocks or
  // send asks again at the end.
  transfer.head_seen = true;
  auto taken = transfer.request->head_check(response_of(transfer.handle));
  if (!taken) transfer.failure = Failure{taken.error(), Failure::Kind::sink};
  return bool(taken);
}

// Returning fewer bytes than were offered makes libcurl stop with CURLE_WRITE_ERROR; the reason is
// left in the transfer beforehand.
std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (!head_taken(transfer)) return 0;
  // The head check comes first, so a request without a sink can still be refused by it.
  if (!*transfer.sink) {
    transfer.status_only = true;
    return 0;
  }
  transfer.received += length;
  const auto& limit = transfer.request->most_body_bytes;
  // Tested before the sink sees the block. With a limit of 10 and two blocks of 6, the first is
  // delivered, and the second brings the count to 12 and ends the transfer.
  if (limit && transfer.received > *limit) {
    transfer.failure = Failure{"the answer is larger than allowed", Failure::Kind::too_large};
    return 0;
  }
  auto taken = (*transfer.sink)(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
  if (!taken) {
    transfer.failure = Failure{taken.error(), Failure::Kind::sink};
    return 0;
  }
  return length;
}

// A nonzero answer aborts the transfer, so closing the program does not wait for a slow server;
// failure_of reports it as closing.
int keep_going(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return runtime::stopping() ? 1 : 0; }

// OpenSSL's verify callback: the chain's own verdict is set aside, and the server's certificate
// (depth 0) is taken only when the judge's check takes its public key.
int judge_certificate(int, X509_STORE_CTX* store) {
  // Certificates further up the chain are passed over; 1 tells OpenSSL to go on to the next one.
  if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* judge = ssl ? static_cast<CertificateJudge*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  // Without a judge or a certificate the handshake fails.
  if (!judge || !certificate) return 0;
  unsigned char* der = nullptr;
  // With a null der, OpenSSL allocates the buffer itself, so it is freed below on every path, also
  // after a throwing check.
  int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
  bool taken = false;
  if (length > 0) {
    try {
      taken = judge->check(std::span(der, static_cast<std::size_t>(length)));
    } catch (...) {
      taken = false;  // nothing may leave a C callback
    }
  }
  OPENSSL_free(der);
  // Lets failure_of tell this refusal from other TLS failures, which reach it with similar codes.
  if (!taken) judge->refused = true;
  return taken ? 1 : 0;
}

// libcurl calls this once its own TLS settings are in the context. SSL_VERIFY_PEER therefore
// overrides the switched-off peer check, and a 0 from the callback ends the handshake.
CURLcode prepare_tls(CURL*, void* context, void* user) {
  auto* tls = static_cast<SSL_CTX*>(context);
  SSL_CTX_set_app_data(tls, user);
  SSL_CTX_set_verify(tls, SSL_VERIFY_PEER, judge_certificate);
  return CURLE_OK;
}

Failure failure_of(CURL* handle, CURLcode code, const Transfer& transfer) {
  // Our own reasons go first: a failed sink or a passed limit would otherwise appear as a mere
  // write error.
  if (transfer.failure) return *transfer.failure;
  std::string words = curl_easy_strerror(code);
  if (transfer.judge.refused) return {words, Failure::Kind::certificate};
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return {words, Failure::Kind::not_found};
    case CURLE_COULDNT_CONNECT: {
      long system_error = 0;
      // libcurl uses one code for every failed connect; the system's error number tells a refused
      // port from a host that cannot be reached.
      curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &system_error);
      return {words, system_error == ECONNREFUSED ? Failure::Kind::refused : Failure::Kind::unreachable};
    }
    case CURLE_OPERATION_TIMEDOUT: return {words, Failure::Kind::timed_out};
    case CURLE_FILESIZE_EXCEEDED: return {words, Failure::Kind::too_large};
    case CURLE_ABORTED_BY_CALLBACK: return {words, Failure::Kind::closing};
    default: return {words, Failure::Kind::unreachable};
  }
}

bool sends_body(const std::string& method) { return method != "GET" && method != "HEAD" && method != "DELETE"; }

}  // namespace

void* new_handle() {
  // Once for the process, before the first handle: libcurl's global set-up is not thread-safe.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  // A failed set-up is remembered too, so later calls give null without another try. The caller
  // owns the handle.
  return initialised ? curl_easy_init() : nullptr;
}

void judge_certificates(void* curl, CertificateJudge& judge) {
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, prepare_tls);
  // Only the address is stored, so the judge must outlive the transfers of this handle.
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &judge);
}

void trust_only(const std::filesystem::path& file) {
  std::lock_guard guard(authorities_mutex);
  // Read once by each send, so a transfer already under way keeps the authorities it began with.
  test_authorities = file;
}

Result<Response, Failure> send(const Request& request, const BodySink& sink) {
  std::unique_ptr<CURL, EasyCloser> easy(static_cast<CURL*>(new_handle()));
  if (!easy) return Failure{"the HTTP client could not be set up"};
  CURL* handle = easy.get();
  Transfer transfer{handle, &request, &sink};
  transfer.judge.check = request.certificate_check;

  const char* schemes = request.schemes == Schemes::https ? "https" : "http,https";
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, schemes);
  // The same list binds redirects, so an https-only request cannot be led to plain http.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.redirects == Redirects::follow ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its time limits, which would disturb a program with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  if (request.proxy == Proxy::none) curl_easy_setopt(handle, CURLOPT_PROXY, "");
  if (request.any_authentication) curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  if (request.certificate_check) {
    judge_certificates(handle, transfer.judge);
    // A resumed session would skip the check.
    curl_easy_setopt(handle, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  } else {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    auto authority_file = authorities();
    if (authority_file) curl_easy_setopt(handle, CURLOPT_CAINFO, authority_file->c_str());
  }

  // Where long has 32 bits, a longer limit becomes 2147483647 ms, nearly 25 days, instead of
  // wrapping.
  auto whole = std::min<long long>(request.limits.whole.count(), LONG_MAX);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(whole));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<long long>(request.limits.connect.count(), LONG_MAX)));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.limits.slowest));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.stall.count()));
  // This stops an answer whose announced length is too large; take_body counts the bytes of those
  // that announce none.
  if (request.most_body_bytes)
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.most_body_bytes));

  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // The progress callback is called only while this is off.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, keep_going);

  // libcurl keeps a pointer to the list and does not copy it, so it must live until the transfer
  // is over.
  std::unique_ptr<curl_slist, ListCloser> headers;
  auto add_header = [&headers](const std::string& line) {
    // On failure the append gives null and leaves the old list as it was, still owned by headers.
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer) {
      // The longer list holds the old one's nodes: they are let go, not freed.
      static_cast<void>(headers.release());
      headers.reset(longer);
    }
    return longer != nullptr;
  };
  bool typed = false;
  for (const Header& header : request.headers) {
    if (!add_header(header.name + ": " + header.value)) return Failure{"the request could not be built"};
    typed = typed || text::ascii_lower(header.name) == "content-type";
  }
  if (sends_body(request.method)) {
    if (request.method == "POST") curl_easy_setopt(handle, CURLOPT_POST, 1L);
    else curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // The bytes are not copied, and the explicit size lets the body contain zero bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // The body goes at once, without waiting for a "100 Continue", and without a type of libcurl's choosing.
    if (!add_header("Expect:") || (!typed && !add_header("Content-Type:")))
      return Failure{"the request could not be built"};
  } else if (request.method == "HEAD") {
    // Setting only the method word would leave libcurl waiting for a body that a HEAD answer never
    // has.
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = curl_easy_perform(handle);
  Response response = response_of(handle);
  // An answer without a body never reaches take_body, so its head check runs here.
  if (code == CURLE_OK && !head_taken(transfer)) return *transfer.failure;
  // A transfer we cut short for want of a sink ends as a write error, yet its status is the answer
  // asked for.
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.status_only && response.status > 0))
    return response;
  return failure_of(handle, code, transfer);
}

}  // namespace http
