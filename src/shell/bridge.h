// The command bridge between the page and the program, free of any toolkit: the page's call key,
// the set-up gate, the shell's built-in commands, the hand-over to the router and the encoding of
// answers. The GTK backend and the command harness both carry their calls through it, so both
// answer alike.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/context.h"
#include "json.h"
#include "lib/call.h"
#include "result.h"
#include "shell/builtins.h"
#include "shell/scheme.h"

namespace shell {

inline constexpr char page_origin[] = "corvantile://localhost";
inline constexpr char call_key_header[] = "x-corvantile-key";
inline constexpr char raw_address_type[] = "text/x-corvantile-raw-address";
// A JSON answer of at least this many bytes waits on the loopback server too, since the scheme
// would carry it slowly; the page parses what it fetches from there.
inline constexpr std::size_t held_json_bytes = std::size_t{256} * 1024;
inline constexpr char json_address_type[] = "text/x-corvantile-json-address";

// Where raw answers wait for the page to fetch them (a loopback server).
class RawAnswerHolder {
 public:
  virtual ~RawAnswerHolder() = default;
  // Takes `bytes` for one fetch and answers their address; when it cannot, gives none and leaves
  // the bytes with the caller.
  virtual std::optional<std::string> hold(Bytes& bytes) = 0;
};

// An answer with its JSON written out as text, which may be done on any thread, so a large answer
// does not hold up the main loop.
struct WrittenAnswer {
  enum class Kind { json, bytes, error } kind;
  Bytes body;
};
WrittenAnswer write_answer(lib::Answer answer);

// The answer as the transport sends it: 200 with the JSON text (a large one held, and its
// address sent), with the raw bytes' address or, when no holder takes them, with the bytes
// themselves; 400 with the error text.
SchemeResponse encode_answer(WrittenAnswer answer, RawAnswerHolder* raw_answers);
SchemeResponse encode_answer(lib::Answer answer, RawAnswerHolder* raw_answers);

// A call as the transport received it.
struct IncomingCall {
  std::string path;        // "/" and the percent-encoded command name
  lib::Headers headers;    // names in lower case
  Result<Bytes> body = Bytes();  // or why it could not be read whole
  // The transport's share of "from the program's own page": the main view, showing the page's
  // origin. The bridge adds the key check.
  bool from_page_view = false;
};

// Work held back until the set-up step has returned, then run in the order it came; later work
// runs at once. Used from one thread.
class SetupGate {
 public:
  void run(std::function<void()> work);
  void open();
  bool is_open() const { return open_; }

 private:
  bool open_ = false;
  std::deque<std::function<void()>> waiting_;
};

// Takes a call's one answer to the transport; may be called on any thread.
using AnswerSink = std::function<void(lib::Answer)>;

struct BridgeHandlers {
  // The router: false when no command bears the name.
  std::function<bool(lib::CommandCall, lib::Responder)> invoke;
  // Events sent by the built-in emit commands, to the page's listeners.
  std::function<void(const std::string& event, const json& payload)> emit;
  // A test build's own commands; true when it answered the call. May be empty.
  std::function<bool(const lib::CommandCall&, const lib::Responder&)> test_command;
};

class Bridge {
 public:
  Bridge(const context::AppContext& context, BridgeHandlers handlers);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // A new key for the script that the next document gets; the document shown keeps its keys.
  const std::string& renew_key();
  // A new document is shown: it accepts the newest key and the one before, since its script may
  // have been made for the load before. Its listeners are forgotten.
  void document_committed();

  // Refuses a call that did not come from the page with an accepted key; holds the others until
  // the gate opens, then hands them to the built-ins or the router. `sink` gets exactly one answer
  // unless the bridge was closed first.
  void receive(IncomingCall call, AnswerSink sink);

  // The set-up step has returned: held calls run in order, later ones at once.
  SetupGate& gate() { return gate_; }
  // The loop has ended: later calls are refused and answers still on their way are dropped.
  void close();

  EventListeners& listeners() { return listeners_; }

 private:
  bool key_accepted(const lib::Headers& headers) const;
  void dispatch(IncomingCall call, const lib::Responder& respond);
  lib::Responder once(AnswerSink sink) const;

  const context::AppContext& context_;
  BridgeHandlers handlers_;
  std::string installed_key_;  // in the script that the next document gets
  std::string previous_installed_key_;
  std::array<std::string, 2> accepted_keys_;  // of the document now shown
  EventListeners listeners_;
  SetupGate gate_;
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace shell
