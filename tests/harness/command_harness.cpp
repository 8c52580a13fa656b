// Runs the real router and states without a window: one JSON request per line on standard input,
// one JSON answer per line on standard output (carrying the request's "id" when it had one), events
// and each dialog shown as lines too. Dialogs
// are answered from the file named by CORVANTILE_TEST_DIALOGS, cloud placeholders listed by
// CORVANTILE_TEST_ONLINE_ONLY.
#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "context/context.h"
#include "json.h"
#include "lib/router.h"
#include "lib/run.h"
#include "platform/scripted_placeholders.h"
#include "platform/system.h"
#include "shell/bridge.h"
#include "shell/notices.h"
#include "shell/scripted_dialogs.h"
#include "shell/test_settings.h"
#include "camera_share/scripted_addresses.h"
#include "slicing/scripted_time_limit.h"
#include "text.h"
#include "updates.h"

namespace {

std::string base64_encode(const Bytes& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// Strict base64: whole groups of four, padding only at the end.
std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out(text.size() / 4 * 3);
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

class Output {
 public:
  void line(const json& value) {
    std::lock_guard guard(mutex_);
    std::cout << value.dump(-1, ' ', false, json::error_handler_t::replace) << "\n" << std::flush;
  }

  void started() {
    std::lock_guard guard(mutex_);
    ++pending_;
  }

  void answered(const json& value) {
    line(value);
    std::lock_guard guard(mutex_);
    --pending_;
    idle_.notify_all();
  }

  void input_ended() {
    std::lock_guard guard(mutex_);
    input_ended_ = true;
    idle_.notify_all();
  }

  void quit() {
    std::lock_guard guard(mutex_);
    quit_ = true;
    idle_.notify_all();
  }

  // Until the input has ended and every call was answered, or the program asked to quit; true for
  // the latter.
  bool wait_for_end() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return quit_ || (input_ended_ && pending_ == 0); });
    return quit_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int pending_ = 0;
  bool input_ended_ = false;
  bool quit_ = false;
};

class HarnessApp : public shell::App {
 public:
  HarnessApp(const context::AppContext& context, Output& output)
      : App(context), output_(output), dialogs_([&output](const json& dialog) { output.line(json{{"dialog", dialog}}); }) {}
  void emit(std::string_view event, const json& payload) override {
    output_.line(json{{"event", event}, {"payload", payload}});
  }
  shell::Dialogs& dialogs() override { return dialogs_; }
  std::string webview_version() const override { return "unknown"; }
  void quit() override { output_.quit(); }
  // The real notices: a test runs a notification service on its own session bus.
  Status show_notice(const std::string& title, const std::string& body) override {
    return shell::show_desktop_notice(context().product_name, title, body);
  }

 private:
  Output& output_;
  shell::ScriptedDialogs dialogs_;
};

// The window's encoded answer as a line: the harness answers exactly as the window does.
json answer_line(const shell::SchemeResponse& response) {
  std::string type;
  for (const auto& [name, value] : response.headers)
    if (name == "Content-Type") type = value;
  std::string_view body(reinterpret_cast<const char*>(response.body.data()), response.body.size());
  if (response.status != 200) return json{{"err", std::string(body)}};
  if (type.starts_with("application/json")) return json{{"ok", json::parse(body)}};
  return json{{"bytes_base64", base64_encode(response.body)}};
}

// A request line as the window's page would send it: the name as its address carries it, JSON
// arguments or raw bytes, headers, and the page's key unless the line brings its own.
Result<shell::IncomingCall> call_of(const json& request, const std::string& key) {
  shell::IncomingCall call;
  call.from_page_view = true;
  auto name = request.find("cmd");
  if (name != request.end() && !name->is_string()) return fail("the harness line's cmd is not a text");
  call.path = "/" + (name == request.end() ? std::string() : name->get<std::string>());
  if (auto headers = request.find("headers"); headers != request.end() && headers->is_object())
    for (const auto& [header, value] : headers->items())
      if (value.is_string()) call.headers.emplace_back(text::ascii_lower(header), value.get<std::string>());
  std::erase_if(call.headers, [](const auto& header) { return header.first == "content-type"; });
  bool has_key = std::any_of(call.headers.begin(), call.headers.end(),
                             [](const auto& header) { return header.first == shell::call_key_header; });
  if (!has_key) call.headers.emplace_back(shell::call_key_header, key);
  if (auto encoded = request.find("body_base64"); encoded != request.end()) {
    auto bytes = encoded->is_string() ? base64_decode(encoded->get<std::string>()) : std::nullopt;
    if (!bytes) return fail("the harness line's body_base64 is not base64");
    call.body = std::move(*bytes);
    call.headers.emplace_back("content-type", "application/octet-stream");
  } else {
    json args = request.contains("args") ? request["args"] : json::object();
    std::string text = args.dump(-1, ' ', false, json::error_handler_t::replace);
    call.body = Bytes(text.begin(), text.end());
    call.headers.emplace_back("content-type", "application/json");
  }
  return call;
}

// Reads the request lines until the input ends, handing each call to the bridge.
void read_requests(shell::Bridge& bridge, const std::string& key, Output& output) {
  for (std::string line; std::getline(std::cin, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    json request = json::parse(line, nullptr, false);
    if (!request.is_object()) {
      output.line(json{{"err", "the harness line is not a JSON object"}});
      continue;
    }
    json id = request.value("id", json());
    auto with_id = [id](json line) {
      if (!id.is_null()) line["id"] = id;
      return line;
    };
    auto call = call_of(request, key);
    if (!call) {
      output.line(with_id(json{{"err", call.error()}}));
      continue;
    }
    output.started();
    // Without a loopback server raw answers travel whole, as the window's do when its server
    // cannot listen.
    bridge.receive(std::move(*call), [&output, with_id](lib::Answer answer) {
      output.answered(with_id(answer_line(shell::encode_answer(std::move(answer), nullptr))));
    });
  }
  output.input_ended();
}

}  // namespace

int main() {
  // A request line can be hundreds of MiB of base64: read through a buffer, not a character at a
  // time. Each answer line flushes itself, so input need not flush the output (from another thread).
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  platform::raise_open_file_limit();
  Output output;
  context::AppContext context = context::make_context();
  shell::use_test_settings(context);
  HarnessApp app(context, output);
  platform::use_scripted_placeholders();
  slicing::use_scripted_time_limit();
  camera_share::use_scripted_addresses();
  shell::Bridge bridge(context, {.invoke = [&app](lib::CommandCall call,
                                                  lib::Responder respond) { return lib::invoke_handler(app, std::move(call), std::move(respond)); },
                                 .emit = [&app](const std::string& event, const json& payload) { app.emit(event, payload); }});
  const std::string key = bridge.renew_key();
  bridge.document_committed();
  lib::setup(app);
  bridge.gate().open();
  std::thread reader(read_requests, std::ref(bridge), std::cref(key), std::ref(output));
  bool quit = output.wait_for_end();
  bridge.close();
  lib::on_loop_ended(app);
  if (!quit) {
    reader.join();
    return 0;
  }
  // Where the window's program would start the installed update, the harness names it; the reader
  // may still wait on the input, so the process ends without it.
  if (auto program = updates::program_to_start()) output.line(json{{"restart", program->string()}});
  reader.detach();
  std::_Exit(0);
}
