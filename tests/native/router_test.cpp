#include "lib/router.h"

#include <gtest/gtest.h>

#include <future>

#include "context/context.h"

namespace {

class TestApp : public shell::App {
 public:
  TestApp() : App(test_context()) {}
  void emit(std::string_view, const json&) override {}
  shell::Dialogs& dialogs() override { throw std::logic_error("no dialogs in this test"); }
  std::string webview_version() const override { return "2.50.6"; }

  static const context::AppContext& test_context() {
    static const context::AppContext context = context::make_context();
    return context;
  }
};

lib::Answer call(shell::App& app, std::string name, json args = json::object()) {
  std::promise<lib::Answer> answer;
  bool routed = lib::invoke_handler(app, {std::move(name), std::move(args), {}},
                                    [&](lib::Answer value) { answer.set_value(std::move(value)); });
  if (!routed) return lib::Answer::error("not routed");
  return answer.get_future().get();
}

TEST(Router, AppFactsAnswersTheBuildsVersionAndThisSystem) {
  TestApp app;
  auto answer = call(app, "app_facts");
  ASSERT_TRUE(std::holds_alternative<json>(answer.value));
  const json& facts = std::get<json>(answer.value);
  EXPECT_EQ(facts.dump(), R"({"version":"0.6.2","os":"Linux","arch":"x86_64","webview":"2.50.6"})");
}

TEST(Router, NamesMatchExactly) {
  TestApp app;
  for (std::string name : {"App_facts", "app_facts ", "", "app_factsapp_factsapp_facts", "updates_enabled\n"})
    EXPECT_EQ(lib::find_command(lib::command_table(), name), nullptr) << name;
  EXPECT_EQ(std::get<json>(call(app, "updates_enabled").value), json(true));
}

}  // namespace
