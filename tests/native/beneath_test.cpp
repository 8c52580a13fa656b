/*
 * Checks, on a real folder tree on disk, that a platform::Folder handle refuses to pass through or
 * open a symbolic link at any part of a path below it, though the folder it is opened on may be a
 * link itself. SetUp builds a fresh tree for each test, open() turns one of its folders into a
 * handle with the resolver under test, and the failures are then compared by kind. The suite runs
 * once per resolver, so both have to behave alike.
 */
#include "platform/beneath.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

using Kind = platform::FileError::Kind;

// A folder "lib" holding a real folder, a file and links to a folder and a file outside it.
class Beneath : public ::testing::TestWithParam<platform::Resolver> {
 protected:
  // The links point at things that exist, so following one would succeed and show up as a wrong
  // result, never as a missing file.
  void SetUp() override {
    folder = fresh_test_folder("beneath-");
    fs::create_directories(folder / "outside");
    std::ofstream(folder / "outside" / "secret") << "secret";
    fs::create_directories(folder / "lib" / "real");
    std::ofstream(folder / "lib" / "real" / "file") << "inside";
    fs::create_directory_symlink(folder / "outside", folder / "lib" / "dirlink");
    fs::create_symlink(folder / "outside" / "secret", folder / "lib" / "real" / "filelink");
    fs::create_directory_symlink(folder / "lib", folder / "rootlink");
  }
  void TearDown() override { fs::remove_all(folder); }

  platform::Folder open(const fs::path& path) {
    auto opened = platform::Folder::open(path, GetParam());
    EXPECT_TRUE(opened) << opened.error();
    return std::move(*opened);
  }

  fs::path folder;
};

TEST_P(Beneath, NoPartBelowTheFolderIsFollowedWhenItIsALink) {
  auto lib = open(folder / "lib");
  struct Case {
    fs::path path;
    std::optional<Kind> failure;
    fs::path at;
  } cases[] = {
      {"real/file", std::nullopt, ""},      {"dirlink/secret", Kind::link, "dirlink"},
      {"real/filelink", Kind::link, "real/filelink"}, {"real/absent", Kind::missing, ""},
      {"absent/file", Kind::missing, ""},   {"dirlink", Kind::link, "dirlink"},
  };
  for (const auto& c : cases) {
    auto file = lib.open_for_reading(c.path);
    // Success becomes nullopt, so one comparison covers both outcomes. It has to be an ASSERT: it
    // ends the test before the next line asks an opened file for its failure.
    ASSERT_EQ(file ? std::nullopt : std::optional(file.failure().kind), c.failure) << c.path;
    if (c.failure == Kind::link) EXPECT_EQ(file.failure().at, c.at) << c.path;
  }
  EXPECT_EQ(lib.folder("dirlink").failure().kind, Kind::link);
  EXPECT_EQ(lib.make_folder("dirlink").failure().kind, Kind::link);
  EXPECT_TRUE(lib.folder("real"));
}

TEST_P(Beneath, NewFilesNeverOpenWhatIsThere) {
  auto real = open(folder / "lib" / "real");
  EXPECT_EQ(real.create_new("filelink").failure().kind, Kind::link);
  EXPECT_EQ(real.create_new("file").failure().kind, Kind::exists);
  ASSERT_TRUE(real.create_new("new"));
  ASSERT_TRUE(real.rename("new", "filelink"));  // replaces the link itself
  // symlink_status looks at the name itself. Plain status would follow a surviving link to
  // "secret" and report a regular file too.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "lib" / "real" / "filelink")));
  EXPECT_TRUE(real.remove_file("filelink"));
  EXPECT_TRUE(real.remove_file("filelink"));  // already gone
  // The target still holds its text, so neither the refused create, the rename nor the removals
  // reached through the link.
  std::ifstream secret(folder / "outside" / "secret");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
}

TEST_P(Beneath, TheFolderItselfMayBeALinkAndListsItsLinksAsLinks) {
  auto lib = open(folder / "rootlink");
  auto entries = lib.entries();
  ASSERT_TRUE(entries) << entries.error();
  std::map<std::string, platform::EntryKind> kinds;
  for (const auto& entry : *entries) kinds[entry.name] = entry.kind;
  EXPECT_EQ(kinds, (std::map<std::string, platform::EntryKind>{{"dirlink", platform::EntryKind::link},
                                                                {"real", platform::EntryKind::folder}}));
  EXPECT_TRUE(lib.facts("dirlink")->is_link);
  EXPECT_TRUE(lib.open_for_reading("real/file"));
  EXPECT_EQ(platform::Folder::open(folder / "absent").failure().kind, Kind::missing);
}

INSTANTIATE_TEST_SUITE_P(BothResolvers, Beneath, ::testing::Values(platform::Resolver::kernel, platform::Resolver::parts));

}  // namespace
