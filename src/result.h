// Errors as values: a result is its value or the user's error text.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The text a failed operation answers with, word for word as the user sees it.
struct Error {
  std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

// `E` may carry more than the text (its first member is `text`), for callers that tell failures apart.
template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : value_(std::in_place_index<1>, std::move(error)) {}
  Result(Error error)
    requires(!std::is_same_v<E, Error>)
      : value_(std::in_place_index<1>, E{std::move(error.text)}) {}

  bool ok() const { return value_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(value_); }
  const T& value() const& { return std::get<0>(value_); }
  T&& value() && { return std::get<0>(std::move(value_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(value_).text; }
  const E& failure() const { return std::get<1>(value_); }

 private:
  std::variant<T, E> value_;
};

// A result without a value: success, or the error text.
struct Done {};
using Status = Result<Done>;
inline Status done() { return Done{}; }
