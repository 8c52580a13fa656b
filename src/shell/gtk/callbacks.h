// Bodies of GTK and WebKit callbacks: no exception may unwind through the toolkit's C frames.
#pragma once

#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

namespace shell::gtk {

// Logs a callback's failure; never throws.
void log_callback_failure(std::string_view what, const char* reason) noexcept;

// Runs a callback's `body`; an exception is logged under `what` and the callback answers
// `fallback` instead.
template <typename Body, typename Value = std::invoke_result_t<Body&>>
Value guarded(std::string_view what, Body&& body, Value fallback) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    log_callback_failure(what, error.what());
  } catch (...) {
    log_callback_failure(what, "an unknown error");
  }
  return fallback;
}

// The same for a callback without an answer.
template <typename Body>
void guarded(std::string_view what, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    log_callback_failure(what, error.what());
  } catch (...) {
    log_callback_failure(what, "an unknown error");
  }
}

}  // namespace shell::gtk
