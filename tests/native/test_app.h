// An application handle for native tests: the build's context, no window, no dialogs. Tests
// derive from it to stand in for the desktop facilities they look at.
#pragma once

#include <future>
#include <stdexcept>

#include "context/context.h"
#include "lib/router.h"
#include "shell/app.h"

class TestApp : public shell::App {
 public:
  explicit TestApp(const context::AppContext& context = test_context()) : App(context) {}
  void emit(std::string_view, const json&) override {}
  shell::Dialogs& dialogs() override { throw std::logic_error("no dialogs in this test"); }
  std::string webview_version() const override { return "2.50.6"; }

  static const context::AppContext& test_context() {
    static const context::AppContext context = context::make_context();
    return context;
  }
};

// Routes one JSON call through the program's table and waits for its answer.
inline lib::Answer call_command(shell::App& app, std::string name, json args = json::object()) {
  std::promise<lib::Answer> answer;
  bool routed = lib::invoke_handler(app, {std::move(name), std::move(args), {}},
                                    [&](lib::Answer value) { answer.set_value(std::move(value)); });
  if (!routed) return lib::Answer::error("not routed");
  return answer.get_future().get();
}
