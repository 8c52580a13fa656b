/*
 * These tables pin down how files are sorted by extension. The tests that take a whole file name
 * ignore ASCII case, while the model kind and blob extension checks take a bare extension that
 * must already be in lower case.
 */
#include "file_kinds.h"

#include <gtest/gtest.h>

namespace {

TEST(FileKinds, ExtensionOfTheLastDotPastTheFirstCharacter) {
  // In "dir.x/a" the dot belongs to the folder, and in ".zip" it is the first character, so
  // neither has an extension. "a." has an empty one, which differs from none, and bytes that are
  // not UTF-8 give none.
  struct Case {
    const char* name;
    std::optional<std::string> extension;
  } cases[] = {{"a.STL", "STL"},     {"dir.x/a", std::nullopt}, {".zip", std::nullopt}, {"a.", ""},
               {"..", std::nullopt}, {"..stl", "stl"},          {"a.b.c", "c"},         {"a.\xff", std::nullopt}};
  for (const auto& [name, extension] : cases) EXPECT_EQ(file_kinds::extension_of(name), extension) << name;
}

TEST(FileKinds, KindTestsIgnoreAsciiCaseOnly) {
  struct Case {
    const char* name;
    // The kinds overlap: p.zip is both a zip and a pack, while a backup is a zip but no pack.
    bool zip, seven_zip_or_rar, pack, backup, shared;
  } cases[] = {
      {"p.zip", true, false, true, false, false},      {"p.ZIP", true, false, true, false, false},
      {"p.zip.txt", false, false, false, false, false}, {".zip", false, false, false, false, false},
      {"p.7Z", false, true, true, false, false},       {"p.Rar", false, true, true, false, false},
      {"b.CVBACKUP", true, false, false, true, false}, {"s.cvpack", false, false, false, false, true},
      {"s.cvCollection", false, false, false, false, true}, {"s.cvpreset", false, false, false, false, true},
      {"p.z\xc4\xb1p", false, false, false, false, false},  // a dotless i is no ASCII letter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_kinds::is_zip_file(c.name), c.zip) << c.name;
    EXPECT_EQ(file_kinds::is_7z_or_rar(c.name), c.seven_zip_or_rar) << c.name;
    EXPECT_EQ(file_kinds::is_pack(c.name), c.pack) << c.name;
    EXPECT_EQ(file_kinds::is_backup_file(c.name), c.backup) << c.name;
    EXPECT_EQ(file_kinds::is_shared_file(c.name), c.shared) << c.name;
  }
}

TEST(FileKinds, AModelKindIsComparedExactly) {
  for (const char* kind : {"stl", "3mf", "obj", "ply", "amf", "stp", "step", "gcode", "bgcode"})
    EXPECT_TRUE(file_kinds::is_model_kind(kind)) << kind;
  for (const char* other : {"STL", "Stl", "", "gcode.3mf", ".stl", "stl ", "zip", "bgcod"})
    EXPECT_FALSE(file_kinds::is_model_kind(other)) << other;
}

TEST(FileKinds, BlobExtensionsAreShortLowerCaseLettersAndDigits) {
  // Sixteen characters are the longest accepted; the seventeen below are refused.
  for (const char* good : {"stl", "3mf", "1234567890123456"}) EXPECT_TRUE(file_kinds::is_blob_extension(good)) << good;
  for (const char* bad : {"", "STL", "a/b", "..", "12345678901234567", "st l"})
    EXPECT_FALSE(file_kinds::is_blob_extension(bad)) << bad;
}

}  // namespace
