// The permission tables of the shell's built-in commands, the judge, and the built-ins' answers.
#include "context/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "shell/builtins.h"

namespace {

const context::PermissionTables& tables = context::permission_tables();

struct ManifestCounts {
  std::size_t permissions;
  std::size_t commands;
  std::size_t default_set;
};

TEST(PermissionTables, HoldFourteenManifestsOf384PermissionsAnd92Grants) {
  const std::map<std::string, ManifestCounts> expected{
      {"core", {0, 0, 9}},          {"core:app", {32, 16, 8}},     {"core:event", {8, 4, 4}},
      {"core:image", {10, 5, 5}},   {"core:menu", {44, 22, 22}},   {"core:path", {16, 8, 8}},
      {"core:resources", {2, 1, 1}}, {"core:tray", {24, 12, 12}},  {"core:webview", {36, 18, 4}},
      {"core:window", {158, 79, 28}}, {"dialog", {10, 3, 3}},      {"log", {2, 1, 1}},
      {"notification", {34, 17, 17}}, {"updater", {8, 4, 4}},
  };
  std::map<std::string, ManifestCounts> found;
  std::size_t permissions = 0;
  for (const context::Manifest& manifest : tables.manifests) {
    std::set<std::string_view> commands;
    for (const auto& pair : manifest.permissions) commands.insert(pair.command);
    // Each pair is an "allow-" permission and its "deny-" twin.
    found[std::string(manifest.name)] = {manifest.permissions.size() * 2, commands.size(), manifest.default_set.size()};
    permissions += manifest.permissions.size() * 2;
  }
  EXPECT_EQ(permissions, 384u);
  EXPECT_EQ(tables.granted.size(), 92u);
  EXPECT_TRUE(tables.denied.empty());
  for (const auto& [name, counts] : expected) {
    ASSERT_TRUE(found.contains(name)) << name;
    EXPECT_EQ(found[name].permissions, counts.permissions) << name;
    EXPECT_EQ(found[name].commands, counts.commands) << name;
    EXPECT_EQ(found[name].default_set, counts.default_set) << name;
  }
  EXPECT_EQ(found.size(), expected.size());
}

TEST(PermissionTables, AreOrderedByNameAndPermissionNamesAreUnique) {
  auto by_name = [](const auto& a, const auto& b) { return a.name < b.name; };
  EXPECT_TRUE(std::is_sorted(tables.manifests.begin(), tables.manifests.end(), by_name));
  EXPECT_TRUE(std::is_sorted(tables.granted.begin(), tables.granted.end(),
                             [](const auto& a, const auto& b) { return a.command < b.command; }));
  for (const context::Manifest& manifest : tables.manifests) {
    std::set<std::string_view> names;
    for (const auto& pair : manifest.permissions) EXPECT_TRUE(names.insert(pair.name).second) << pair.name;
  }
}

// The grants are exactly the commands of the nine core default sets, each for "main" from the
// page's own origin.
TEST(PermissionTables, GrantExactlyTheCoreDefaultSets) {
  std::map<std::string_view, const context::Manifest*> by_name;
  for (const context::Manifest& manifest : tables.manifests) by_name[manifest.name] = &manifest;
  std::set<std::string> expected;
  for (std::string_view set : by_name.at("core")->default_set) {
    std::string_view area = set.substr(0, set.size() - std::string_view(":default").size());
    const context::Manifest* manifest = by_name.at(area);
    for (std::string_view permission : manifest->default_set) {
      ASSERT_TRUE(permission.starts_with("allow-")) << permission;
      auto pair = std::find_if(manifest->permissions.begin(), manifest->permissions.end(),
                               [&](const auto& p) { return p.name == permission.substr(6); });
      ASSERT_NE(pair, manifest->permissions.end()) << area << " " << permission;
      expected.insert("plugin:" + std::string(area.substr(5)) + "|" + std::string(pair->command));
    }
  }
  std::set<std::string> granted;
  for (const auto& entry : tables.granted) {
    granted.insert(std::string(entry.command));
    EXPECT_TRUE(entry.grant.local_only) << entry.command;
    EXPECT_EQ(entry.grant.window, "main") << entry.command;
  }
  EXPECT_EQ(granted, expected);
}

struct Judged {
  const char* command;
  const char* window;
  bool own_origin;
  bool allowed;
};

TEST(PermissionJudge, GrantsOnlyTheCoreSetsToTheMainWindowOfTheOwnOrigin) {
  for (const Judged& c : {
           Judged{"plugin:event|listen", "main", true, true},
           Judged{"plugin:event|unlisten", "main", true, true},
           Judged{"plugin:event|emit_to", "main", true, true},
           Judged{"plugin:window|title", "main", true, true},
           Judged{"plugin:webview|internal_toggle_devtools", "main", true, true},
           Judged{"plugin:app|shell_version", "main", true, true},
           Judged{"plugin:window|set_title", "main", true, false},
           Judged{"plugin:window|close", "main", true, false},
           Judged{"plugin:webview|create_webview", "main", true, false},
           Judged{"plugin:dialog|open", "main", true, false},
           Judged{"plugin:dialog|message", "main", true, false},
           Judged{"plugin:notification|notify", "main", true, false},
           Judged{"plugin:updater|check", "main", true, false},
           Judged{"plugin:log|log", "main", true, false},
           Judged{"plugin:event|listen", "settings", true, false},
           Judged{"plugin:event|listen", "Main", true, false},
           Judged{"plugin:event|listen", "", true, false},
           Judged{"plugin:event|listen", "main", false, false},
           Judged{"plugin:event|Listen", "main", true, false},
           Judged{"plugin:event|listen ", "main", true, false},
           Judged{"plugin:event|", "main", true, false},
           Judged{"library_info", "main", true, false},
       })
    EXPECT_EQ(context::allowed(tables, c.command, c.window, c.own_origin), c.allowed)
        << c.command << " from " << c.window << (c.own_origin ? "" : " of another origin");
}

TEST(PermissionJudge, RefusesEveryCommandOfTheDialogNotificationUpdaterAndLogManifests) {
  for (const context::Manifest& manifest : tables.manifests) {
    if (manifest.name.starts_with("core")) continue;
    for (const auto& pair : manifest.permissions) {
      std::string command = "plugin:" + std::string(manifest.name) + "|" + std::string(pair.command);
      EXPECT_FALSE(context::allowed(tables, command, "main", true)) << command;
    }
  }
}

struct BuiltinCall {
  const char* name;
  json body;
  const char* window;
  bool own_origin;
  const char* error;  // the error text, or null for success with `value`
  json value = nullptr;
};

class Builtins : public testing::TestWithParam<BuiltinCall> {};

TEST_P(Builtins, AnswerAsJudgedAndCarryOutTheEventArea) {
  const BuiltinCall& c = GetParam();
  shell::EventListeners listeners;
  std::vector<std::pair<std::string, json>> emitted;
  lib::CommandCall call{c.name, c.body, {}};
  auto answer = shell::run_builtin(tables, shell::Caller{c.window, c.own_origin}, call, listeners,
                                   [&](const std::string& event, const json& payload) { emitted.emplace_back(event, payload); });
  if (c.error) {
    ASSERT_TRUE(std::holds_alternative<Error>(answer.value)) << c.name;
    EXPECT_EQ(std::get<Error>(answer.value).text, c.error);
    EXPECT_TRUE(emitted.empty());
  } else {
    ASSERT_TRUE(std::holds_alternative<json>(answer.value)) << c.name;
    EXPECT_EQ(std::get<json>(answer.value), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Builtins,
    testing::Values(
        BuiltinCall{"plugin:event|listen", {{"event", "models-dropped"}, {"handler", 7u}}, "main", true, nullptr, 7u},
        BuiltinCall{"plugin:event|unlisten", {{"event", "models-dropped"}, {"eventId", 7u}}, "main", true, nullptr},
        BuiltinCall{"plugin:event|emit", {{"event", "e"}, {"payload", 1}}, "main", true, nullptr},
        BuiltinCall{"plugin:window|set_title", {{"value", "x"}}, "main", true,
                    "Command plugin:window|set_title not allowed by ACL"},
        BuiltinCall{"plugin:event|listen", {{"event", "e"}, {"handler", 1u}}, "other", true,
                    "Command plugin:event|listen not allowed by ACL"},
        BuiltinCall{"plugin:event|emit", {{"event", "e"}}, "main", false,
                    "Command plugin:event|emit not allowed by ACL"},
        BuiltinCall{"plugin:window|title", json::object(), "main", true,
                    "Command plugin:window|title not found"},
        BuiltinCall{"plugin:path|join", json::object(), "main", true, "Command plugin:path|join not found"},
        BuiltinCall{"plugin:nothing|here", json::object(), "main", true,
                    "Command plugin:nothing|here not allowed by ACL"},
        BuiltinCall{"plugin:event|listen", {{"event", "e"}}, "main", true,
                    "invalid args for command `listen`: expected `event` and `handler`"},
        BuiltinCall{"plugin:event|listen", {{"event", ""}, {"handler", 1u}}, "main", true,
                    "invalid args for command `listen`: expected `event` and `handler`"},
        BuiltinCall{"plugin:event|emit", {{"payload", 1}}, "main", true,
                    "invalid args for command `emit`: expected `event`"}));

TEST(Builtins, EmitReachesThePageAndEmitToOnlyWhenItTargetsMain) {
  shell::EventListeners listeners;
  std::vector<std::string> emitted;
  auto run = [&](const char* name, json body) {
    lib::CommandCall call{name, std::move(body), {}};
    shell::run_builtin(tables, shell::Caller{"main", true}, call, listeners,
                       [&](const std::string& event, const json&) { emitted.push_back(event); });
  };
  run("plugin:event|emit", {{"event", "a"}});
  run("plugin:event|emit_to", {{"event", "b"}, {"target", "main"}});
  run("plugin:event|emit_to", {{"event", "c"}, {"target", {{"kind", "WebviewWindow"}, {"label", "main"}}}});
  run("plugin:event|emit_to", {{"event", "d"}, {"target", {{"kind", "Any"}}}});
  run("plugin:event|emit_to", {{"event", "e"}, {"target", "settings"}});
  run("plugin:event|emit_to", {{"event", "f"}, {"target", {{"kind", "Window"}, {"label", "other"}}}});
  run("plugin:event|emit_to", {{"event", "g"}, {"target", {{"kind", 5}, {"label", json::array()}}}});
  run("plugin:event|emit_to", {{"event", "h"}, {"target", 7}});
  EXPECT_EQ(emitted, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(Builtins, ListenersComeAndGoByEventAndId) {
  shell::EventListeners listeners;
  listeners.add("a", 1);
  listeners.add("a", 2);
  listeners.remove("a", 1);
  EXPECT_TRUE(listeners.any("a"));
  listeners.remove("a", 2);
  EXPECT_FALSE(listeners.any("a"));
  listeners.add("b", 3);
  listeners.clear();
  EXPECT_FALSE(listeners.any("b"));
}

}  // namespace
