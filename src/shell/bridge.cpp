/*
 * Carries the page's command calls to the program and turns the answers into scheme responses. A
 * call is refused when the bridge is closed or its key is not accepted; otherwise it passes the
 * setup gate, which holds it until opened. Its body is then decoded, and the test hook, the
 * built-in commands and the program's handler are tried in that order. Answers return through a
 * responder that works once, and separate functions serialise them and choose status and content
 * type. A key from renew_key comes into force only at the next document_committed.
 */
#include "shell/bridge.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "edition.h"
#include "log.h"
#include "platform/system.h"
#include "text.h"

namespace shell {
namespace {

constexpr char not_from_page[] = "This call did not come from Corvantile's own page.";
constexpr char unreadable_body[] = "Corvantile could not read the data of this call. Try again.";
constexpr char not_json[] = "The call's arguments are not JSON.";
constexpr char call_failed[] = "Corvantile could not carry out this call. Try again, or restart Corvantile if it keeps failing.";

// Names are compared exactly, letter case included, and the first match wins.
std::optional<std::string> header_value(const lib::Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

std::string command_name(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  return text::percent_decode(path);
}

SchemeResponse response(int status, const char* type, Bytes body) {
  return {status, {{"Access-Control-Allow-Origin", page_origin}, {"Content-Type", type}}, std::move(body)};
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Invalid UTF-8 is replaced instead of throwing, which matters on the writer threads below: an
// exception leaving one would end the process.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A long list (a folder of record files is megabytes of JSON) is written in parts on threads of
// their own, joined as one dump would write them.
constexpr std::size_t parallel_dump_from = 1024;
constexpr unsigned most_dump_threads = 8;

Bytes json_text(const json& value) {
  unsigned threads = std::min(std::max(platform::usable_processors(), 1u), most_dump_threads);
  if (!value.is_array() || value.size() < parallel_dump_from || threads == 1) return text_bytes(dumped(value));
  // Both divisions round up. With 1025 values and 8 threads a chunk is 129 and there are 8 parts;
  // the last one takes the remaining 122 values.
  std::size_t chunk = (value.size() + threads - 1) / threads;
  std::vector<std::string> parts((value.size() + chunk - 1) / chunk);
  {
    // Each thread appends only to its own string, and the vector of parts never grows meanwhile,
    // so no lock is needed. Leaving this block joins the threads, so the parts are complete before
    // they are read.
    std::vector<std::jthread> writers;
    for (std::size_t part = 0; part < parts.size(); ++part)
      writers.emplace_back([&, part] {
        std::size_t end = std::min(value.size(), (part + 1) * chunk);
        for (std::size_t at = part * chunk; at < end; ++at) {
          if (at > part * chunk) parts[part] += ',';
          parts[part] += dumped(value[at]);
        }
      });
  }
  Bytes text;
  std::size_t size = 2 + parts.size();
  for (const auto& part : parts) size += part.size();
  text.reserve(size);
  text.push_back('[');
  for (std::size_t part = 0; part < parts.size(); ++part) {
    if (part > 0) text.push_back(',');
    text.insert(text.end(), parts[part].begin(), parts[part].end());
  }
  text.push_back(']');
  return text;
}

}  // namespace

WrittenAnswer write_answer(lib::Answer answer) {
  if (auto* value = std::get_if<json>(&answer.value))
    return {WrittenAnswer::Kind::json, json_text(*value)};
  if (auto* bytes = std::get_if<Bytes>(&answer.value)) return {WrittenAnswer::Kind::bytes, std::move(*bytes)};
  return {WrittenAnswer::Kind::error, text_bytes(std::get<Error>(answer.value).text)};
}

SchemeResponse encode_answer(WrittenAnswer answer, RawAnswerHolder* raw_answers) {
  switch (answer.kind) {
    case WrittenAnswer::Kind::json:
      // Long JSON is answered with the address of the held text, under a content type that tells
      // the two apart. Without a holder or an address the text itself is sent. Bytes go the same
      // way at any size.
      if (answer.body.size() >= held_json_bytes && raw_answers)
        if (auto address = raw_answers->hold(answer.body)) return response(200, json_address_type, text_bytes(*address));
      return response(200, "application/json", std::move(answer.body));
    case WrittenAnswer::Kind::bytes:
      if (auto address = raw_answers ? raw_answers->hold(answer.body) : std::nullopt)
        return response(200, raw_address_type, text_bytes(*address));
      return response(200, "application/octet-stream", std::move(answer.body));
    case WrittenAnswer::Kind::error:
      break;
  }
  return response(400, "text/plain; charset=utf-8", std::move(answer.body));
}

SchemeResponse encode_answer(lib::Answer answer, RawAnswerHolder* raw_answers) {
  return encode_answer(write_answer(std::move(answer)), raw_answers);
}

// Neither this nor open takes a lock, so the two must not run at the same time.
void SetupGate::run(std::function<void()> work) {
  if (open_)
    work();
  else
    waiting_.push_back(std::move(work));
}

void SetupGate::open() {
  open_ = true;
  // Work that runs may queue more; it runs at once now, after the earlier work has begun.
  while (!waiting_.empty()) {
    auto work = std::move(waiting_.front());
    waiting_.pop_front();
    work();
  }
}

Bridge::Bridge(const context::AppContext& context, BridgeHandlers handlers)
    : context_(context), handlers_(std::move(handlers)) {}

// The accepted keys stay as they are here, so the current document can go on calling until the
// next one is committed.
const std::string& Bridge::renew_key() {
  previous_installed_key_ = std::exchange(installed_key_, platform::random_key());
  return installed_key_;
}

void Bridge::document_committed() {
  // Two keys are accepted: after renewals giving A and then B, a commit accepts B and A. Listeners
  // belong to the document that is gone, so they are dropped.
  accepted_keys_ = {installed_key_, previous_installed_key_};
  listeners_.clear();
}

bool Bridge::key_accepted(const lib::Headers& headers) const {
  auto key = header_value(headers, call_key_header);
  // An empty header is refused before comparing, so it cannot match a slot that holds no key yet.
  return key && !key->empty() && (*key == accepted_keys_[0] || *key == accepted_keys_[1]);
}

lib::Responder Bridge::once(AnswerSink sink) const {
  // Copies of the responder share one flag, so only the first answer through any of them reaches
  // the sink. It holds the closed flag rather than the bridge itself, and answers arriving after
  // close are dropped.
  return [sink = std::move(sink), closed = closed_, answered = std::make_shared<std::atomic_flag>()](lib::Answer answer) {
    if (answered->test_and_set() || *closed) return;
    sink(std::move(answer));
  };
}

void Bridge::receive(IncomingCall call, AnswerSink sink) {
  // Answered through the bare sink, because a responder from once would drop the answer now that
  // the bridge is closed.
  if (*closed_) {
    sink(lib::Answer::error(edition::closing));
    return;
  }
  if (!call.from_page_view || !key_accepted(call.headers)) {
    logs::target("shell")->warn("refused a call of {} that did not come from the program's own page", call.path);
    sink(lib::Answer::error(not_from_page));
    return;
  }
  // The call sits behind a shared pointer so that the closure can be copied, as std::function
  // requires. Exceptions are caught inside it because it may run later, from open; if the command
  // had already answered, the error answer is dropped.
  gate_.run([this, call = std::make_shared<IncomingCall>(std::move(call)), respond = once(std::move(sink))] {
    try {
      dispatch(std::move(*call), respond);
    } catch (const std::exception& error) {
      logs::target("shell")->error("a command call failed: {}", error.what());
      respond(lib::Answer::error(call_failed));
    } catch (...) {
      logs::target("shell")->error("a command call failed");
      respond(lib::Answer::error(call_failed));
    }
  });
}

void Bridge::dispatch(IncomingCall incoming, const lib::Responder& respond) {
  lib::CommandCall call;
  call.name = command_name(incoming.path);
  call.headers = std::move(incoming.headers);
  if (!incoming.body) {
    logs::target("shell")->warn("the data of a call of {} could not be read: {}", call.name, incoming.body.error());
    respond(lib::Answer::error(unreadable_body));
    return;
  }
  Bytes body = std::move(*incoming.body);
  auto type = header_value(call.headers, "content-type");
  if (type && type->starts_with("application/json")) {
    // With exceptions turned off, bad input gives a discarded value, which is tested next. An
    // empty body counts as bad input too.
    call.body = json::parse(body.begin(), body.end(), nullptr, false);
    if (std::get<json>(call.body).is_discarded()) {
      respond(lib::Answer::error(not_json));
      return;
    }
  } else {
    call.body = std::move(body);
  }
  if (handlers_.test_command && handlers_.test_command(call, respond)) return;
  if (is_builtin(call.name)) {
    respond(run_builtin(*context_.permissions, Caller{context_.main_window.label, true}, call, listeners_, handlers_.emit));
    return;
  }
  // Copied first, since the call is moved into the handler and the name is still needed when the
  // handler reports it unknown.
  std::string name = call.name;
  if (!handlers_.invoke(std::move(call), respond)) respond(lib::Answer::error("Command " + name + " not found"));
}

void Bridge::close() { *closed_ = true; }

}  // namespace shell
