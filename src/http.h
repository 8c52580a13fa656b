// A small blocking HTTPS client over libcurl: one request on the caller's thread, time limits of our
// own, redirects only to https addresses, the system's certificate store, and the answer's body
// handed to the caller as it arrives.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace http {

struct Limits {
  // The whole exchange, connecting included; zero: no limit.
  std::chrono::milliseconds whole{0};
  // A transfer that moves fewer than `slowest` bytes a second for `stall` fails; zero: never.
  std::uint64_t slowest = 0;
  std::chrono::seconds stall{0};
};

struct Header {
  std::string name;
  std::string value;
};

enum class Redirects { refuse, follow };

struct Request {
  std::string method = "GET";
  std::string url;  // https only
  std::vector<Header> headers;
  std::string body;  // sent when the method is POST
  Redirects redirects = Redirects::refuse;
  Limits limits;
  // An answer whose body passes this many bytes fails (`Failure::too_large`); none: no limit.
  std::optional<std::uint64_t> most_body_bytes;
};

struct Response {
  long status = 0;  // of the last answer, after any redirect
};

// Takes the body's bytes as they arrive; a failure ends the transfer with it.
using BodySink = std::function<Status(std::span<const std::uint8_t> bytes)>;

struct Failure {
  std::string text;  // libcurl's words for what failed; never the address
  enum class Kind {
    unreachable,  // name look-up, connection, certificate, protocol, a refused redirect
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
