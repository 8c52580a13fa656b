// Runs the real router and states without a window: one JSON request per line on standard input,
// one JSON answer per line on standard output, events as lines too. Dialogs are answered from the
// file named by CORVANTILE_TEST_DIALOGS.
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>

#include "context/context.h"
#include "json.h"
#include "lib/router.h"
#include "lib/run.h"
#include "shell/notices.h"
#include "shell/scripted_dialogs.h"

namespace {

std::string base64_encode(const Bytes& bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = bytes[i] << 16;
    if (i + 1 < bytes.size()) value |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) value |= bytes[i + 2];
    out += digits[(value >> 18) & 63];
    out += digits[(value >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[value & 63] : '=';
  }
  return out;
}

Bytes base64_decode(const std::string& text) {
  Bytes out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int digit = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
              : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (digit < 0) continue;
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((value >> bits) & 0xFF));
    }
  }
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

  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int pending_ = 0;
};

class HarnessApp : public shell::App {
 public:
  HarnessApp(const context::AppContext& context, Output& output) : App(context), output_(output) {}
  void emit(std::string_view event, const json& payload) override {
    output_.line(json{{"event", event}, {"payload", payload}});
  }
  shell::Dialogs& dialogs() override { return dialogs_; }
  std::string webview_version() const override { return "unknown"; }
  // The real notices: a test runs a notification service on its own session bus.
  Status show_notice(const std::string& title, const std::string& body) override {
    return shell::show_desktop_notice(context().product_name, title, body);
  }

 private:
  Output& output_;
  shell::ScriptedDialogs dialogs_;
};

json answer_line(const lib::Answer& answer) {
  if (auto* value = std::get_if<json>(&answer.value)) return json{{"ok", *value}};
  if (auto* bytes = std::get_if<Bytes>(&answer.value)) return json{{"bytes_base64", base64_encode(*bytes)}};
  return json{{"err", std::get<Error>(answer.value).text}};
}

lib::CommandCall call_of(const json& request) {
  lib::CommandCall call;
  call.name = request.value("cmd", "");
  if (request.contains("body_base64")) {
    call.body = base64_decode(request["body_base64"].get<std::string>());
  } else {
    call.body = request.contains("args") ? request["args"] : json::object();
  }
  if (request.contains("headers") && request["headers"].is_object())
    for (const auto& [name, value] : request["headers"].items())
      if (value.is_string()) call.headers.emplace_back(name, value.get<std::string>());
  return call;
}

}  // namespace

int main() {
  Output output;
  context::AppContext context = context::make_context();
  HarnessApp app(context, output);
  lib::setup(app);
  for (std::string line; std::getline(std::cin, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    json request = json::parse(line, nullptr, false);
    if (!request.is_object()) {
      output.line(json{{"err", "the harness line is not a JSON object"}});
      continue;
    }
    lib::CommandCall call = call_of(request);
    std::string name = call.name;
    output.started();
    bool routed = lib::invoke_handler(app, std::move(call), [&output](lib::Answer answer) {
      output.answered(answer_line(answer));
    });
    if (!routed) output.answered(json{{"err", "Command " + name + " not found"}});
  }
  output.wait_idle();
  return 0;
}
