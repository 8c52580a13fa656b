/*
 * Passes a time limit from the environment to set_time_limit; an unset, partly numeric,
 * overflowing, zero or negative value leaves the limit as it was.
 */
#include "slicing/scripted_time_limit.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "slicing/run.h"

namespace slicing {

void use_scripted_time_limit() {
  const char* value = std::getenv("CORVANTILE_TEST_SLICE_LIMIT_MS");
  if (!value) return;
  long long limit = 0;
  auto [end, error] = std::from_chars(value, value + std::strlen(value), limit);
  if (error == std::errc() && *end == '\0' && limit > 0)
    set_time_limit(std::chrono::milliseconds(limit));
}

}  // namespace slicing
