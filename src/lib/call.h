// A command call as the shell hands it to the router, and its one answer.
#pragma once

#include <functional>
#include "json.h"
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "result.h"

namespace lib {


using Headers = std::vector<std::pair<std::string, std::string>>;

struct CommandCall {
  std::string name;
  std::variant<json, Bytes> body;  // a JSON object of named arguments, or raw bytes
  Headers headers;
};

// Success with a JSON value or raw bytes, or failure with the error text.
struct Answer {
  std::variant<json, Bytes, Error> value;

  static Answer ok(json value) { return {std::move(value)}; }
  static Answer bytes(Bytes value) { return {std::move(value)}; }
  static Answer error(std::string text) { return {Error{std::move(text)}}; }
};

// Answers the call exactly once, from any thread.
using Responder = std::function<void(Answer)>;

// The raw-request argument: the call's body and headers as they came.
class RawRequest {
 public:
  explicit RawRequest(const CommandCall& call) : call_(&call) {}

  // The body's bytes, or null when the call carried a JSON body.
  const Bytes* bytes() const { return std::get_if<Bytes>(&call_->body); }

  // A header counts only when present and made of visible ASCII characters or tabs.
  std::optional<std::string> header(std::string_view name) const;
  // The header, percent-decoded (absent: none).
  std::optional<std::string> decoded_header(std::string_view name) const;

 private:
  const CommandCall* call_;
};

}  // namespace lib
