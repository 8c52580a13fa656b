// The window's rule for web content's permission requests: the camera alone, for its own page.
#include <gtest/gtest.h>

#include "shell/permissions.h"

namespace {

using shell::PermissionAsk;

TEST(PermissionRule, GrantsTheOwnPageItsCameraAndRefusesEveryOtherRequest) {
  const std::pair<const char*, PermissionAsk> granted[] = {
      {"camera", {.media = true, .video = true, .from_own_page = true}},
  };
  const std::pair<const char*, PermissionAsk> refused[] = {
      {"microphone", {.media = true, .audio = true, .from_own_page = true}},
      {"camera and microphone", {.media = true, .video = true, .audio = true, .from_own_page = true}},
      {"screen", {.media = true, .display = true, .from_own_page = true}},
      {"camera and screen", {.media = true, .video = true, .display = true, .from_own_page = true}},
      {"media naming no device", {.media = true, .from_own_page = true}},
      {"camera for another page", {.media = true, .video = true}},
      {"any other kind (notifications, location, ...)", {.from_own_page = true}},
      {"any other kind, another page", {}},
  };
  for (const auto& [name, ask] : granted) EXPECT_TRUE(shell::grants_permission(ask)) << name;
  for (const auto& [name, ask] : refused) EXPECT_FALSE(shell::grants_permission(ask)) << name;
}

}  // namespace
