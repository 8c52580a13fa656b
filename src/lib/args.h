// Argument readers: one type per argument kind, each reading its value out of a command call or
// failing with the argument (or state) error text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/arg_types.h"
#include "lib/call.h"
#include "shell/app.h"

namespace handoff {
struct HandoffState;
}
namespace library {
struct LibraryState;
}
namespace sources {
struct Granted;
}
namespace watch {
struct WatchState;
}

namespace lib::args {

enum class Kind {
  app, state, watch, granted, handoff, raw_request,
  text, optional_text, optional_flag, optional_index, unsigned_count, texts, pairs,
  model_ref, model_refs, backup_models, backup_sliced, text_writes, optional_expected,
};

struct ArgSpec {
  std::string_view key;
  Kind kind;
};

// What a reader reads from.
struct Context {
  shell::App& app;
  const CommandCall& call;
  std::string_view command;
};

// Thrown by a reader; the wrapper answers the call with `text` and runs nothing.
struct ArgumentError {
  std::string text;
};

// "invalid args `key` for command `name`: reason"
std::string argument_error(std::string_view key, std::string_view command, std::string_view reason);
// "state not managed for field `key` on command `name`` …"
std::string state_error(std::string_view key, std::string_view command);

// The member `key` of the body: null when it is missing. A raw-bytes body fails for every key.
const json* member(const Context& context, std::string_view key);

// Reason texts of the JSON reader, in its words.
std::string invalid_type(const json& found, std::string_view expected);
std::string invalid_value(const json& found, std::string_view expected);

// A compile-time key text for reader types.
template <std::size_t N>
struct Key {
  char value[N];
  constexpr Key(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) value[i] = text[i];
  }
  constexpr std::string_view view() const { return {value, N - 1}; }
};

// Readers of each JSON kind over one member (null = missing). They throw the reason text.
std::string read_text(const json* value);
std::optional<std::string> read_optional_text(const json* value);
std::optional<bool> read_optional_flag(const json* value);
std::optional<std::uint32_t> read_optional_index(const json* value);
std::uint64_t read_unsigned_count(const json* value);
std::vector<std::string> read_texts(const json* value);
std::vector<std::pair<std::string, std::string>> read_pairs(const json* value);
ModelRef read_model_ref(const json* value);
std::vector<ModelRef> read_model_refs(const json* value);
std::vector<BackupModel> read_backup_models(const json* value);
std::vector<BackupSliced> read_backup_sliced(const json* value);
std::vector<TextWrite> read_text_writes(const json* value);
// Missing: none; null: no file; else a SHA-256 digest in lower-case hexadecimal digits.
std::optional<ExpectedFile> read_optional_expected(const json* value);

// Thrown by the readers above; turned into an argument error by `Json`.
struct Reason {
  std::string text;
};
// The reason for a member that is missing.
struct Missing {};

// A JSON member read by `Read`: the member's reader frames the reason into the argument error.
template <Key K, Kind KIND, typename T, T (*Read)(const json*)>
struct Json {
  using type = T;
  static constexpr ArgSpec spec{K.view(), KIND};
  static type read(const Context& context) {
    const json* value = member(context, K.view());
    try {
      return Read(value);
    } catch (const Missing&) {
      throw ArgumentError{argument_error(K.view(), context.command,
                                         "command " + std::string(context.command) +
                                             " missing required key " + std::string(K.view()))};
    } catch (const Reason& reason) {
      throw ArgumentError{argument_error(K.view(), context.command, reason.text)};
    }
  }
};

template <Key K> using Text = Json<K, Kind::text, std::string, read_text>;
template <Key K> using OptionalText = Json<K, Kind::optional_text, std::optional<std::string>, read_optional_text>;
template <Key K> using OptionalFlag = Json<K, Kind::optional_flag, std::optional<bool>, read_optional_flag>;
template <Key K> using OptionalIndex = Json<K, Kind::optional_index, std::optional<std::uint32_t>, read_optional_index>;
template <Key K> using UnsignedCount = Json<K, Kind::unsigned_count, std::uint64_t, read_unsigned_count>;
template <Key K> using Texts = Json<K, Kind::texts, std::vector<std::string>, read_texts>;
template <Key K> using Pairs = Json<K, Kind::pairs, std::vector<std::pair<std::string, std::string>>, read_pairs>;
template <Key K> using Model = Json<K, Kind::model_ref, ModelRef, read_model_ref>;
template <Key K> using Models = Json<K, Kind::model_refs, std::vector<ModelRef>, read_model_refs>;
template <Key K> using BackupModels = Json<K, Kind::backup_models, std::vector<BackupModel>, read_backup_models>;
template <Key K> using BackupSlicedList = Json<K, Kind::backup_sliced, std::vector<BackupSliced>, read_backup_sliced>;
template <Key K> using TextWrites = Json<K, Kind::text_writes, std::vector<TextWrite>, read_text_writes>;
template <Key K> using OptionalExpected = Json<K, Kind::optional_expected, std::optional<ExpectedFile>, read_optional_expected>;

struct App {
  using type = shell::App&;
  static constexpr ArgSpec spec{"app", Kind::app};
  static type read(const Context& context) { return context.app; }
};

struct Raw {
  using type = RawRequest;
  static constexpr ArgSpec spec{"", Kind::raw_request};
  static type read(const Context& context) { return RawRequest(context.call); }
};

// An injected managed state, looked up by its kind.
template <typename S, Key K, Kind KIND>
struct Injected {
  using type = S&;
  static constexpr ArgSpec spec{K.view(), KIND};
  static type read(const Context& context) {
    if (S* state = context.app.states().template get<S>()) return *state;
    throw ArgumentError{state_error(K.view(), context.command)};
  }
};

using State = Injected<library::LibraryState, "state", Kind::state>;
using Watch = Injected<watch::WatchState, "watch", Kind::watch>;
using GrantedFiles = Injected<sources::Granted, "granted", Kind::granted>;
using Handoffs = Injected<handoff::HandoffState, "handoff", Kind::handoff>;

}  // namespace lib::args
