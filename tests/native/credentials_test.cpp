// Entries in this computer's keyring, on a session bus and keyring of the test's own.
#include <gtest/gtest.h>

#include "keyring_session.h"
#include "platform/credentials.h"
#include "scoped_variable.h"

namespace {

namespace credentials = platform::credentials;

TEST(Credentials, AreKeptReplacedWholeAndForgotten) {
  // Comes before any credentials call, so that the entries go to the test's own keyring.
  keyring_session();
  ASSERT_TRUE(credentials::save({"Corvantile test", "pr-1", "http://192.168.1.30", "octoprint", "first key"}));
  ASSERT_TRUE(credentials::save({"Corvantile test", "pr-2", "http://192.168.1.31", "moonraker", "other printer"}));
  // Same service and user as the first save but with every other field changed, so a field left
  // over from the old entry would show in the checks below.
  ASSERT_TRUE(credentials::save({"Corvantile test", "pr-1", "https://192.168.1.40:8443", "prusalink", "second key"}));

  auto found = credentials::find("Corvantile test", "pr-1");
  ASSERT_TRUE(found) << found.error();
  // Two layers: the result tells whether the keyring could be asked, and the optional inside it
  // whether there is an entry.
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->url, "https://192.168.1.40:8443");
  EXPECT_EQ((*found)->api_type, "prusalink");
  EXPECT_EQ((*found)->secret, "second key");
  // One entry per service and user, written in the program's schema.
  std::string listed = KeyringSession::run("secret-tool search --all service 'Corvantile test' user pr-1 2>&1");
  // The search lists every match together with its secret, so the old key would appear here if the
  // second save had added an entry instead of replacing the first.
  EXPECT_EQ(listed.find("first key"), std::string::npos) << listed;
  EXPECT_NE(listed.find("schema = app.corvantile.desktop.Credential"), std::string::npos) << listed;
  EXPECT_NE(listed.find("attribute.apiType = prusalink"), std::string::npos) << listed;

  ASSERT_TRUE(credentials::forget("Corvantile test", "pr-1"));
  // Forgetting an entry that is already gone succeeds.
  ASSERT_TRUE(credentials::forget("Corvantile test", "pr-1"));
  found = credentials::find("Corvantile test", "pr-1");
  ASSERT_TRUE(found) << found.error();
  EXPECT_FALSE(*found);
  found = credentials::find("Corvantile test", "pr-2");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->secret, "other printer");
  // The same user under another service finds nothing, so both values take part in the lookup.
  EXPECT_EQ(credentials::find("Corvantile other", "pr-2")->has_value(), false);
}

TEST(Credentials, FailAtOnceWithoutASessionBus) {
  ScopedVariable no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  // D-Bus clients can also look for the session bus in this directory, so hiding the address alone
  // would not be enough.
  ScopedVariable no_runtime("XDG_RUNTIME_DIR", nullptr);
  auto found = credentials::find("Corvantile test", "pr-1");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "Corvantile could not use this computer's keyring: there is no session bus.");
  EXPECT_EQ(credentials::save({"Corvantile test", "pr-1", "", "", "k"}).error(), found.error());
}

}  // namespace
