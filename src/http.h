// A small blocking HTTP client over libcurl: one request on the caller's thread, time limits of our
// own, the answer's body handed to the caller as it arrives. By default it speaks https only,
// follows redirects only to https addresses and checks certificates against the system's store;
// a request may instead allow plain http, go around every proxy and judge the server's
// certificate itself (the printers on the user's network, whose certificates are their own).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace http {

struct Limits {
  // The whole exchange, connecting included; zero: no limit.
  std::chrono::milliseconds whole{0};
  // A transfer that moves fewer than `slowest` bytes a second for `stall` fails; zero: never.
  std::uint64_t slowest = 0;
  std::chrono::seconds stall{0};
  // Connecting alone; zero: libcurl's own limit.
  std::chrono::milliseconds connect{0};
};

struct Header {
  std::string name;
  std::string value;
};

enum class Redirects { refuse, follow };
enum class Schemes { https, http_and_https };
// `environment`: the proxy the environment names (http_proxy, https_proxy, no_proxy); `none`: always direct.
enum class Proxy { environment, none };

// Decides at the TLS handshake, before any byte of the request is sent, whether the server's
// certificate is taken; given its public key (the DER of its SubjectPublicKeyInfo).
using CertificateCheck = std::function<bool(std::span<const std::uint8_t> public_key)>;

// A certificate check and whether it refused a certificate.
struct CertificateJudge {
  CertificateCheck check;
  bool refused = false;
};

// A new libcurl easy handle, libcurl set up once for the process first; null when it cannot be.
void* new_handle();

// Makes every TLS connection of the libcurl handle `curl` take the server's certificate only when
// `judge` takes its public key, in place of the authorities' and the name's checks.
void judge_certificates(void* curl, CertificateJudge& judge);

struct Response {
  long status = 0;            // of the last answer, after any redirect
  std::string content_type;  // its Content-Type, as sent; empty when it sent none
};

// Sees the answer's status and type before its body's first byte; a failure ends the transfer with it.
using HeadCheck = std::function<Status(const Response& head)>;

struct Request {
  std::string method = "GET";
  std::string url;
  Schemes schemes = Schemes::https;
  std::vector<Header> headers;  // a request with a body and no Content-Type sends none
  std::string_view body;        // the caller keeps it alive; sent for every method but GET and DELETE
  Redirects redirects = Redirects::refuse;
  Proxy proxy = Proxy::environment;
  Limits limits;
  // An answer whose body passes this many bytes, or announces so, fails (`Failure::too_large`)
  // before more of it is read; none: no limit.
  std::optional<std::uint64_t> most_body_bytes;
  // When set, the certificate is neither checked against authorities nor against the host's name:
  // this alone decides.
  CertificateCheck certificate_check;
  // A user name and password in `url` answer whatever authentication the server asks for, not
  // only Basic.
  bool any_authentication = false;
  HeadCheck head_check;
};

// Takes the body's bytes as they arrive; a failure ends the transfer with it.
using BodySink = std::function<Status(std::span<const std::uint8_t> bytes)>;

struct Failure {
  std::string text;  // libcurl's words for what failed; never the address
  enum class Kind {
    not_found,    // the host's name was not found
    refused,      // the connection was refused: nothing listens there
    unreachable,  // anything else on the way: connecting, TLS, a broken or malformed answer, a refused redirect
    certificate,  // `certificate_check` refused the server's certificate
    timed_out,    // a limit of `Limits` passed
    too_large,    // `most_body_bytes` passed
    sink,         // the sink failed; `text` is its text
    closing,      // the program began to close
  } kind = Kind::unreachable;
};

// Sends the request and waits for its answer. Every status counts as an answer; its body goes to
// `sink`, or, without a sink, is not read at all: the exchange ends once the status has come.
Result<Response, Failure> send(const Request& request, const BodySink& sink = {});

// For test executables: certificates are checked against the authorities in this PEM file only,
// instead of the system's store.
void trust_only(const std::filesystem::path& authorities);

}  // namespace http
