#include "http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "runtime.h"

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
  std::lock_guard guard(authorities_mutex);
  return test_authorities;
}

CURL* new_handle() {
  // Once for the process, before the first handle: libcurl's global set-up is not thread-safe.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return initialised ? curl_easy_init() : nullptr;
}

// What the transfer's callbacks share with `send`.
struct Transfer {
  const Request* request;
  const BodySink* sink;
  std::uint64_t received = 0;
  std::optional<Failure> failure;
  bool status_only = false;  // ended on purpose at the first byte of a body nobody reads
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (!*transfer.sink) {
    transfer.status_only = true;
    return 0;
  }
  transfer.received += length;
  const auto& limit = transfer.request->most_body_bytes;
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

int keep_going(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return runtime::stopping() ? 1 : 0; }

Failure failure_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return {curl_easy_strerror(code), Failure::Kind::timed_out};
    case CURLE_FILESIZE_EXCEEDED: return {curl_easy_strerror(code), Failure::Kind::too_large};
    case CURLE_ABORTED_BY_CALLBACK: return {curl_easy_strerror(code), Failure::Kind::closing};
    default: return {curl_easy_strerror(code), Failure::Kind::unreachable};
  }
}

}  // namespace

void trust_only(const std::filesystem::path& file) {
  std::lock_guard guard(authorities_mutex);
  test_authorities = file;
}

Result<Response, Failure> send(const Request& request, const BodySink& sink) {
  std::unique_ptr<CURL, EasyCloser> easy(new_handle());
  if (!easy) return Failure{"the HTTP client could not be set up"};
  CURL* handle = easy.get();
  Transfer transfer{&request, &sink};

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.redirects == Redirects::follow ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  auto authority_file = authorities();
  if (authority_file) curl_easy_setopt(handle, CURLOPT_CAINFO, authority_file->c_str());

  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.whole.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.limits.slowest));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.stall.count()));
  if (request.most_body_bytes)
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.most_body_bytes));

  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, keep_going);

  std::unique_ptr<curl_slist, ListCloser> headers;
  auto add_header = [&headers](const std::string& line) {
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer) {
      // The longer list holds the old one's nodes: they are let go, not freed.
      static_cast<void>(headers.release());
      headers.reset(longer);
    }
    return longer != nullptr;
  };
  for (const Header& header : request.headers)
    if (!add_header(header.name + ": " + header.value)) return Failure{"the request could not be built"};
  if (request.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // The body goes at once, without waiting for a "100 Continue".
    if (!add_header("Expect:")) return Failure{"the request could not be built"};
  } else if (request.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = curl_easy_perform(handle);
  Response response;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.status_only && response.status > 0))
    return response;
  if (transfer.failure) return *transfer.failure;
  return failure_of(code);
}

}  // namespace http
