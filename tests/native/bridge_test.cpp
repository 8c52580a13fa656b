/*
 * Drives shell::Bridge without a window, then the functions that turn its answers into responses.
 * A test passes calls to receive(), which checks the key, waits for the gate to open and hands the
 * call to a replaceable router; answers come back as short strings to compare. Keys count only
 * once their document is committed, and the gate holds everything until it is opened, so tests
 * open it before they expect answers. The later tests encode answers as JSON, raw bytes, error
 * text or the address of a held body, and check the random keys.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system.h"
#include "shell/gtk/raw_answers.h"
#include "test_app.h"

namespace {

using shell::Bridge;
using shell::IncomingCall;

// JSON is dumped, so a string answer keeps its quotes: the answer "first" reads `ok "first"`.
// Bytes are shown by their count alone.
std::string text_of(const lib::Answer& answer) {
  if (auto* value = std::get_if<json>(&answer.value)) return "ok " + value->dump();
  if (auto* bytes = std::get_if<Bytes>(&answer.value)) return "bytes " + std::to_string(bytes->size());
  return "err " + std::get<Error>(answer.value).text;
}

// A bridge over a router double that records the names it is handed and answers each with it.
class BridgeTest : public testing::Test {
 protected:
  // The commit must follow the renewal: a key whose document has not been committed is refused,
  // and every call built by call() would fail with it.
  BridgeTest() {
    key_ = bridge_.renew_key();
    bridge_.document_committed();
  }

  IncomingCall call(std::string path, std::string body = "{}") {
    IncomingCall call{std::move(path), {{"content-type", "application/json"}, {shell::call_key_header, key_}},
                      Bytes(body.begin(), body.end()), true};
    return call;
  }

  // The answer callback may run during receive() or later, once the gate opens or the router's
  // responder is used, so answers_ is in order of answering, not of sending.
  void send(IncomingCall incoming) {
    bridge_.receive(std::move(incoming), [this](lib::Answer answer) { answers_.push_back(text_of(answer)); });
  }

  const context::AppContext& context_ = TestApp::test_context();
  std::vector<std::string> routed_;
  std::vector<std::string> answers_;
  std::vector<std::string> emitted_;
  // Returning false tells the bridge that no such command exists, and the bridge then writes the
  // "not found" answer itself. A routed call is answered with its own name, which shows how the
  // path was decoded.
  std::function<bool(lib::CommandCall, lib::Responder)> router_ = [this](lib::CommandCall call, lib::Responder respond) {
    if (call.name == "missing_command") return false;
    routed_.push_back(call.name);
    respond(lib::Answer::ok(call.name));
    return true;
  };
  // The lambda looks router_ up at each call instead of copying it, so a test can assign a new
  // router after the bridge is built. The bridge is declared after the members its callbacks use,
  // so it is destroyed before them.
  Bridge bridge_{context_,
                 {.invoke = [this](lib::CommandCall call, lib::Responder respond) { return router_(std::move(call), std::move(respond)); },
                  .emit = [this](const std::string& event, const json&) { emitted_.push_back(event); }}};
  std::string key_;
};

TEST_F(BridgeTest, NoCallRunsBeforeSetUpReturnsAndHeldCallsThenRunInOrder) {
  std::vector<std::string> order;
  router_ = [&](lib::CommandCall call, lib::Responder respond) {
    order.push_back(call.name);
    respond(lib::Answer::ok(nullptr));
    return true;
  };
  send(call("/first"));
  // Work that is not a call shares the gate's queue, so it has to come out between the two calls
  // it was queued between.
  bridge_.gate().run([&] { order.push_back("a drop"); });
  send(call("/second"));
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(answers_.empty());
  bridge_.gate().open();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "a drop", "second"}));
  send(call("/third"));
  EXPECT_EQ(order.back(), "third") << "a call after set-up runs at once";
  EXPECT_EQ(answers_.size(), 3u);
}

TEST_F(BridgeTest, EveryCallIsAnsweredExactlyOnce) {
  bridge_.gate().open();
  struct Case {
    const char* what;
    std::function<void(const lib::Responder&)> body;
    std::string answer;
  };
  // Only the first answer counts: a second one, or an exception after it, changes nothing. An
  // exception before any answer makes the bridge answer in the command's place, so the page is not
  // left waiting.
  const std::vector<Case> cases{
      {"answers twice", [](const lib::Responder& r) { r(lib::Answer::ok(1)); r(lib::Answer::ok(2)); }, "ok 1"},
      {"answers and then throws",
       [](const lib::Responder& r) {
         r(lib::Answer::ok(1));
         throw std::runtime_error("late");
       },
       "ok 1"},
      {"throws before it answers", [](const lib::Responder&) { throw std::bad_alloc(); },
       "err Corvantile could not carry out this call. Try again, or restart Corvantile if it keeps failing."},
  };
  for (const auto& c : cases) {
    router_ = [&](lib::CommandCall, lib::Responder respond) {
      c.body(respond);
      return true;
    };
    answers_.clear();
    send(call("/updates_enabled"));
    EXPECT_EQ(answers_, (std::vector<std::string>{c.answer})) << c.what;
  }
}

TEST_F(BridgeTest, RefusesCallsThatDidNotComeFromThePageWithItsKey) {
  bridge_.gate().open();
  // Three keys are in play: the fixture's, committed in its constructor; `newer`, committed here;
  // and `newest`, renewed but not committed. Renewing must not cut off the document still shown,
  // so the first two stay valid while the third is pending.
  std::string older = key_;
  std::string newer = bridge_.renew_key();
  bridge_.document_committed();
  std::string newest = bridge_.renew_key();  // a load that has not committed yet
  struct Case {
    const char* what;
    std::optional<std::string> key;
    bool from_page_view;
    bool accepted;
  };
  const std::vector<Case> cases{
      {"the shown document's key", newer, true, true},
      {"the key of the load before, whose script the document may carry", older, true, true},
      {"a key of a load that has not committed", newest, true, false},
      {"no key", std::nullopt, true, false},
      {"an empty key", "", true, false},
      {"a guessed key", "guessed", true, false},
      {"the right key from another view or origin", newer, false, false},
  };
  for (const auto& c : cases) {
    // Built by hand because call() always adds key_ and marks the call as coming from the page. A
    // nullopt key leaves the header out altogether, which is a different case from an empty one.
    IncomingCall incoming{"/updates_enabled", {{"content-type", "application/json"}}, Bytes{'{', '}'}, c.from_page_view};
    if (c.key) incoming.headers.emplace_back(shell::call_key_header, *c.key);
    answers_.clear();
    send(std::move(incoming));
    EXPECT_EQ(answers_, (std::vector<std::string>{c.accepted ? "ok \"updates_enabled\"" : "err This call did not come from Corvantile's own page."}))
        << c.what;
  }
}

TEST_F(BridgeTest, DecodesNamesAndCarriesBuiltInsAsTheWindowDoes) {
  bridge_.gate().open();
  struct Case {
    std::string path;
    std::string body;
    std::string answer;
  };
  // Percent escapes are decoded before the name is matched: %5F is "_", %3A is ":" and %7C is "|".
  // The cases share one bridge, so the listener added by the second is still there for the checks
  // after the loop.
  const std::vector<Case> cases{
      {"/library%5Finfo", "{}", "ok \"library_info\""},
      {"/plugin%3Aevent%7Clisten", R"({"event":"e","handler":7})", "ok 7"},
      {"/plugin:event|emit", R"({"event":"heard"})", "ok null"},
      {"/plugin%3Awindow%7Cset_title", R"({"value":"x"})", "err Command plugin:window|set_title not allowed by ACL"},
      {"/plugin:window|title", "{}", "err Command plugin:window|title not found"},
      {"/missing_command", "{}", "err Command missing_command not found"},
      {"/updates_enabled", "{not json", "err The call's arguments are not JSON."},
  };
  for (const auto& c : cases) {
    answers_.clear();
    send(call(c.path, c.body));
    EXPECT_EQ(answers_, (std::vector<std::string>{c.answer})) << c.path;
  }
  EXPECT_TRUE(bridge_.listeners().any("e"));
  EXPECT_EQ(emitted_, (std::vector<std::string>{"heard"}));
  bridge_.document_committed();
  EXPECT_FALSE(bridge_.listeners().any("e")) << "a new document starts without listeners";
}

TEST_F(BridgeTest, HandsRawBodiesOnWholeAndRefusesOneThatCouldNotBeRead) {
  bridge_.gate().open();
  Bytes seen;
  router_ = [&](lib::CommandCall call, lib::Responder respond) {
    seen = std::get<Bytes>(call.body);
    respond(lib::Answer::ok(nullptr));
    return true;
  };
  // The zeros at both ends would be lost if the body were handled as a C string anywhere on the
  // way.
  IncomingCall raw{"/library_write_bytes", {{"content-type", "application/octet-stream"}, {shell::call_key_header, key_}},
                   Bytes{0, 1, 2, 0}, true};
  send(std::move(raw));
  EXPECT_EQ(seen, (Bytes{0, 1, 2, 0}));
  // Here the body is a failed result instead of bytes. The bridge answers with its own wording,
  // not with the stream's error text.
  IncomingCall broken{"/library_write_bytes", {{shell::call_key_header, key_}}, fail("the stream broke"), true};
  answers_.clear();
  send(std::move(broken));
  EXPECT_EQ(answers_, (std::vector<std::string>{"err Corvantile could not read the data of this call. Try again."}));
}

TEST_F(BridgeTest, AfterClosingRefusesNewCallsAndDropsLateAnswers) {
  bridge_.gate().open();
  lib::Responder late;
  // The responder is kept past the router's return, as a command that finishes later would do, and
  // is used only after the bridge has closed.
  router_ = [&](lib::CommandCall, lib::Responder respond) {
    late = std::move(respond);
    return true;
  };
  send(call("/model_import"));
  bridge_.close();
  late(lib::Answer::ok(nullptr));
  EXPECT_TRUE(answers_.empty());
  send(call("/updates_enabled"));
  EXPECT_EQ(answers_, (std::vector<std::string>{"err Corvantile is closing."}));
}

class TakingHolder : public shell::RawAnswerHolder {
 public:
  // Moves the bytes out of the caller's buffer, so nothing can be read from it after an address is
  // returned. The address is a fixed string that the tests only compare.
  std::optional<std::string> hold(Bytes& bytes) override {
    held = std::move(bytes);
    return "http://127.0.0.1:1/ticket";
  }
  Bytes held;
};

std::string content_type(const shell::SchemeResponse& response) {
  for (const auto& [name, value] : response.headers)
    if (name == "Content-Type") return value;
  return "";
}

// The second term keeps blocks of 256 bytes from being equal: i * 7 alone repeats every 256 bytes,
// but byte 0 is 0 while byte 256 is 1792 + 1, which wraps to 1. A lost, repeated or swapped block
// therefore changes the content.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(EncodeAnswer, GivesJsonTheRawAddressOrTheErrorText) {
  // The byte 0xff is not valid UTF-8, and a strict dump would throw on it. The encoder writes the
  // replacement character instead, the three bytes ef bf bd.
  auto json_answer = shell::encode_answer(lib::Answer::ok({{"a", "\xff"}}), nullptr);
  EXPECT_EQ(json_answer.status, 200);
  EXPECT_EQ(content_type(json_answer), "application/json");
  EXPECT_EQ(std::string(json_answer.body.begin(), json_answer.body.end()), "{\"a\":\"\xef\xbf\xbd\"}");

  TakingHolder holder;
  auto held = shell::encode_answer(lib::Answer::bytes(pattern(1000)), &holder);
  EXPECT_EQ(content_type(held), shell::raw_address_type);
  EXPECT_EQ(std::string(held.body.begin(), held.body.end()), "http://127.0.0.1:1/ticket");
  EXPECT_EQ(holder.held, pattern(1000));

  auto error = shell::encode_answer(lib::Answer::error("The file is gone."), &holder);
  EXPECT_EQ(error.status, 400);
  EXPECT_EQ(content_type(error), "text/plain; charset=utf-8");
  EXPECT_EQ(std::string(error.body.begin(), error.body.end()), "The file is gone.");
}

// A JSON answer from the size the scheme carries slowly waits on the server as its text; one just
// below it, or one with no holder to take it, comes in the answer itself.
TEST(EncodeAnswer, HoldsALargeJsonAnswerAsItsText) {
  // An array of one string is written as ["xxx"], four characters more than the string. So `large`
  // comes to exactly held_json_bytes and `below` to one byte less, which pins the limit as
  // inclusive.
  const std::size_t quotes_and_brackets = 4;
  json large = json::array({std::string(shell::held_json_bytes - quotes_and_brackets, 'x')});
  json below = json::array({std::string(shell::held_json_bytes - quotes_and_brackets - 1, 'x')});
  TakingHolder holder;
  auto held = shell::encode_answer(lib::Answer::ok(large), &holder);
  EXPECT_EQ(held.status, 200);
  EXPECT_EQ(content_type(held), shell::json_address_type);
  EXPECT_EQ(std::string(held.body.begin(), held.body.end()), "http://127.0.0.1:1/ticket");
  EXPECT_EQ(json::parse(holder.held), large);

  // The pass with a holder sends `below` and the pass without one sends `large`, so each has a
  // single reason to stay inline. The cast gives both list elements the same type.
  for (auto* taker : {&holder, static_cast<TakingHolder*>(nullptr)}) {
    auto inline_answer = shell::encode_answer(lib::Answer::ok(taker ? below : large), taker);
    EXPECT_EQ(content_type(inline_answer), "application/json");
    EXPECT_EQ(json::parse(inline_answer.body), taker ? below : large);
  }
}

// A long list is written in parts on several threads: the text is the one dump would write.
TEST(EncodeAnswer, WritesALongListAsOneDumpWould) {
  // The counts cover an empty list, a single element, both sides of 1024 and a much longer list,
  // where a comma could be lost or doubled at a join. Elements cycle through an object, a number
  // and an empty array, so their lengths differ.
  for (std::size_t count : {0u, 1u, 1023u, 1024u, 1025u, 9001u}) {
    json list = json::array();
    for (std::size_t at = 0; at < count; ++at)
      list.push_back(at % 3 == 0 ? json{{"name", std::to_string(at) + ".json"}, {"text", "\"é\"\n\xff"}} : json(at % 3 == 1 ? json(at) : json::array()));
    auto written = shell::write_answer(lib::Answer::ok(list));
    EXPECT_EQ(written.kind, shell::WrittenAnswer::Kind::json);
    // The expected dump must replace invalid UTF-8 too, since the default handler would throw on
    // the 0xff in the texts.
    EXPECT_EQ(std::string(written.body.begin(), written.body.end()), list.dump(-1, ' ', false, json::error_handler_t::replace)) << count;
  }
}

// The real loopback server, kept from listening by a port already taken: the bytes travel whole
// in the answer itself.
TEST(EncodeAnswer, SendsRawBytesWholeWhenTheLoopbackServerCannotListen) {
  // This server must stay alive to the end of the test, because it occupies the port the second
  // one is told to use. The port is read from the digits after the last colon of its origin.
  shell::gtk::RawAnswers listening(shell::page_origin);
  ASSERT_TRUE(listening.origin());
  unsigned port = static_cast<unsigned>(std::stoul(listening.origin()->substr(listening.origin()->rfind(':') + 1)));
  shell::gtk::RawAnswers refused(shell::page_origin, port);
  ASSERT_FALSE(refused.origin());
  auto answer = shell::encode_answer(lib::Answer::bytes(pattern(3 << 20)), &refused);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(content_type(answer), "application/octet-stream");
  EXPECT_EQ(answer.body, pattern(3 << 20));
}

}  // namespace

namespace {

TEST(RandomKey, Gives48HexDigitsThatDifferEachTime) {
  std::string first = platform::random_key(), second = platform::random_key();
  // 48 hex digits are enough for 24 bytes, or 192 bits. The search below also rules out capital
  // letters.
  EXPECT_EQ(first.size(), 48u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

TEST(RandomKeyDeathTest, StopsTheProgramWhenTheSystemGivesNoRandomBytes) {
  // EXPECT_EXIT runs the call in a child process, so exit code 101 ends only that child, and the
  // text is matched against what it wrote to standard error.
  EXPECT_EXIT(platform::random_key([](std::span<std::uint8_t>) { return false; }), testing::ExitedWithCode(101),
              "random source gave no bytes");
}

}  // namespace
