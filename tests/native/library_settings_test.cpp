/*
 * Pins the JSON text that settings_text writes and how strictly parse_settings reads it, with a
 * round trip joining the two. Absent and unknown keys are accepted, but a wrong type, a repeated
 * key or malformed text fails the whole parse.
 */
#include <gtest/gtest.h>

#include "library.h"

namespace {

// The links go in as ln-b, ln-a and come out in id order. Unset values are written as null instead
// of being left out.
TEST(Settings, WrittenWithTheThreeKeysInOrderAndNoFinalLineFeed) {
  library::Settings settings{"/home/a/Documents/Corvantile Library", std::nullopt, {{"ln-b", "/b"}, {"ln-a", "/a"}}};
  EXPECT_EQ(library::settings_text(settings),
            "{\n  \"libraryFolder\": \"/home/a/Documents/Corvantile Library\",\n  \"deviceId\": null,\n  \"links\": {\n"
            "    \"ln-a\": \"/a\",\n    \"ln-b\": \"/b\"\n  }\n}");
  EXPECT_EQ(library::settings_text({}), "{\n  \"libraryFolder\": null,\n  \"deviceId\": null,\n  \"links\": {}\n}");
}

TEST(Settings, ReadsWhatItWrites) {
  library::Settings settings{"/lib", "win12345678", {{"ln-1", "/one"}}};
  auto read = library::parse_settings(library::settings_text(settings));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->library_folder, settings.library_folder);
  EXPECT_EQ(read->device_id, settings.device_id);
  EXPECT_EQ(read->links, settings.links);
}

TEST(Settings, AbsentKeysAreEmptyAndOtherKeysIgnored) {
  // White space and a line feed after the closing brace are accepted.
  auto read = library::parse_settings(R"({"deviceId":"abcd","theme":"dark"}  )" "\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->library_folder, std::nullopt);
  EXPECT_EQ(read->device_id, "abcd");
  EXPECT_TRUE(read->links.empty());
}

// One bad key costs the good ones too: in the first case a numeric libraryFolder also discards a
// usable deviceId.
TEST(Settings, AnythingUnusableIsRefusedWhole) {
  for (const char* text : {
           R"({"libraryFolder":5,"deviceId":"abcd","links":{"a":"/a"}})",
           R"({"deviceId":"abcd","deviceId":"efgh"})",
           R"({"links":{"a":"/a","a":"/b"}})",
           R"({"links":{"a":1}})",
           R"({"links":null})",
           R"({"libraryFolder":null} x)",
           R"(["libraryFolder"])",
           "{\"libraryFolder\":\"\xFF\"}",
           "",
       })
    EXPECT_FALSE(library::parse_settings(text)) << text;
}

}  // namespace
