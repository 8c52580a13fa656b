/*
 * Answers through a test function held in an atomic pointer, read once per question, and says no
 * while none is installed.
 */
#include "platform/placeholders.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<PlaceholderTest> installed_test{nullptr};

}  // namespace

bool is_online_only(const std::filesystem::path& file) {
  PlaceholderTest test = installed_test.load(std::memory_order_relaxed);
  return test && test(file);
}

void set_placeholder_test(PlaceholderTest test) { installed_test.store(test); }

}  // namespace platform
