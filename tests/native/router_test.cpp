/*
 * Checks the app_facts answer through a full call, and near misses of command names straight
 * against the command table.
 */
#include "lib/router.h"

#include <gtest/gtest.h>

#include "test_app.h"

namespace {

TEST(Router, AppFactsAnswersTheBuildsVersionAndThisSystem) {
  TestApp app;
  auto answer = call_command(app, "app_facts");
  ASSERT_TRUE(std::holds_alternative<json>(answer.value));
  const json& facts = std::get<json>(answer.value);
  // Comparing the dumped text fixes the order of the keys as well.
  EXPECT_EQ(facts.dump(), R"({"version":"0.6.2","os":"Linux","arch":"x86_64","webview":"2.50.6"})");
}

TEST(Router, NamesMatchExactly) {
  TestApp app;
  // Wrong case, trailing space or newline and repetition all miss.
  for (std::string name : {"App_facts", "app_facts ", "", "app_factsapp_factsapp_facts", "updates_enabled\n"})
    EXPECT_EQ(lib::find_command(lib::command_table(), name), nullptr) << name;
  EXPECT_EQ(std::get<json>(call_command(app, "updates_enabled").value), json(true));
}

}  // namespace
