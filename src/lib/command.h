// A row of the command table and the wrapper that reads a command's arguments in order, runs its
// body and turns the body's result into the call's answer.
#pragma once

#include <array>
#include <exception>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "edition.h"
#include "lib/args.h"
#include "lib/call.h"

namespace lib {

// sync: when the call arrives, on the caller's thread; in_order: on the blocking pool, one call
// after another in the order they came; async: a task on the worker pool (or the blocking pool when
// it waits); async_pool: a task on the blocking pool.
enum class Runs { sync, in_order, async, async_pool };
enum class AnswerKind { json, bytes };

struct Command {
  std::string_view name;
  Runs runs;
  std::span<const args::ArgSpec> arguments;  // in reading order
  AnswerKind answer;
  // An asynchronous command whose task waits (dialogs, external programs, whole-file copies) runs
  // on the blocking pool, so it never holds up the short tasks of the worker pool.
  bool waits;
  void (*run)(const args::Context& context, const Responder& respond);
};

// Hands a command's unexpected failure to the log.
void log_command_failure(std::string_view command, const char* reason) noexcept;

namespace detail {

template <typename T>
struct ResultValue {
  using type = T;
};
template <typename T>
struct ResultValue<Result<T>> {
  using type = T;
};

template <typename T>
Answer answer_of(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, Bytes>) return Answer::bytes(std::forward<T>(value));
  else if constexpr (std::is_same_v<V, Done>) return Answer::ok(nullptr);
  else return Answer::ok(json(std::forward<T>(value)));
}

template <typename T>
Answer answer_of(Result<T>&& result) {
  if (!result) return Answer::error(result.error());
  return answer_of(std::move(result).value());
}

template <typename... Readers>
inline constexpr std::array<args::ArgSpec, sizeof...(Readers)> specs{Readers::spec...};

template <auto Body, typename... Readers>
void run(const args::Context& context, const Responder& respond) {
  Answer answer;
  try {
    // A braced list reads the arguments strictly in order; the first failure stops the rest.
    std::tuple<typename Readers::type...> values{Readers::read(context)...};
    answer = answer_of(std::apply(Body, values));
  } catch (const args::ArgumentError& error) {
    answer = Answer::error(error.text);
  } catch (const std::exception& error) {
    // A library's or the system's own text means nothing to the user: it goes to the log.
    log_command_failure(context.command, error.what());
    answer = Answer::error(edition::something_went_wrong);
  } catch (...) {
    log_command_failure(context.command, "an unknown error");
    answer = Answer::error(edition::something_went_wrong);
  }
  respond(std::move(answer));
}

}  // namespace detail

// One row: `command<body, readers…>("name", Runs::sync)`.
template <auto Body, typename... Readers>
constexpr Command command(std::string_view name, Runs runs, bool waits = false) {
  using Value = typename detail::ResultValue<std::invoke_result_t<decltype(Body), typename Readers::type...>>::type;
  return Command{name,
                 runs,
                 detail::specs<Readers...>,
                 std::is_same_v<Value, Bytes> ? AnswerKind::bytes : AnswerKind::json,
                 waits,
                 &detail::run<Body, Readers...>};
}

}  // namespace lib
