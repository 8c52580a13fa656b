// Requests and answers of the program's custom URI schemes, free of any web view type.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "result.h"

namespace shell {

struct SchemeRequest {
  std::string uri;
  std::string path;  // the address's path ("/" when it has none), without the query
};

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  Bytes body;
};

// Answers a scheme request once, from any thread.
using SchemeResponder = std::function<void(SchemeResponse)>;

}  // namespace shell
