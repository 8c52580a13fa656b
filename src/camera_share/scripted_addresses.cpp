/*
 * Reads a comma-separated list from the environment and sets it as the share's addresses. It has
 * to run before the share starts, since a running one keeps its listeners.
 */
#include "camera_share/scripted_addresses.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "camera_share/addresses.h"

namespace camera_share {

void use_scripted_addresses() {
  const char* value = std::getenv("CORVANTILE_TEST_SHARE_ADDRESSES");
  if (!value) return;
  std::vector<std::string> addresses;
  std::string_view rest = value;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view each = rest.substr(0, comma);
    // Empty pieces are skipped: "a,,b" gives two addresses.
    if (!each.empty()) addresses.emplace_back(each);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  use_addresses(std::move(addresses));
}

}  // namespace camera_share
