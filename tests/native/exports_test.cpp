/*
 * These tests cover copying a file out, turning a path into a URI, opening the folder of a file,
 * and building search addresses for model sites. Tests on the fixture work in a scratch folder
 * made for them and removed afterwards. Copy failures come from FailingSteps, passed in as the
 * steps of the write; the opener is tested by planting a script on PATH and reading what it
 * logged.
 */
#include "tools/exports.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "failing_steps.h"
#include "platform/file_manager.h"
#include "platform/process.h"
#include "scoped_variable.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class Exports : public ::testing::Test {
 protected:
  void SetUp() override { folder = fresh_test_folder("exports-test-"); }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(Exports, ACopyReplacesTheTargetWholeAndAFailedOneLeavesIt) {
  fs::path blob = folder / "blob.stl";
  write_text(blob, std::string(3'000'000, 'b'));
  fs::path target = folder / "Bracket.stl";
  write_text(target, "old target, longer than nothing");
  for (std::string step : {"open", "write", "flush", "rename"}) {
    auto copied = tools::save_copy(blob, target, FailingSteps(step));
    EXPECT_EQ(copied ? "copied" : copied.error(), step + " failed");
    EXPECT_EQ(read_text(target), "old target, longer than nothing") << step;
    // The names are checked besides the text, so a temporary file left behind by a failed step is
    // caught even when the target is intact.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Bracket.stl", "blob.stl"})) << step;
  }
  ASSERT_TRUE(tools::save_copy(blob, target));
  EXPECT_EQ(read_text(target), read_text(blob));
}

TEST_F(Exports, RefusesToCopyAFileOntoItselfAlsoThroughALink) {
  fs::path blob = folder / "blob.stl";
  write_text(blob, "solid");
  fs::create_symlink(blob, folder / "link.stl");
  // Three spellings of one file: its own path, a link to it, and a path with a "." in it.
  // Comparing path text would catch the first alone.
  for (const fs::path& target : {blob, folder / "link.stl", folder / "." / "blob.stl"}) {
    auto copied = tools::save_copy(blob, target);
    EXPECT_EQ(copied ? "copied" : copied.error(),
              "That is the library's own copy of this file. Choose another place.")
        << target;
  }
  EXPECT_EQ(read_text(blob), "solid");
  EXPECT_TRUE(fs::is_symlink(folder / "link.stl"));
}

TEST(FileUris, NameEveryByteOfThePath) {
  for (std::string name :
       {"\xff\xfe model.stl", "100% #1?.stl", "two\nlines \"quoted\" 'too'.stl"}) {
    fs::path path = fs::path("/tmp/library folder") / name;
    std::string uri = platform::file_uri(path);
    EXPECT_TRUE(uri.starts_with("file:///tmp/library%20folder/")) << uri;
    // GLib decodes the URI independently and must give back the same bytes, including ones that
    // are not UTF-8. The string it returns is ours to free.
    gchar* back = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    ASSERT_NE(back, nullptr) << uri;
    EXPECT_EQ(std::string(back), path.native());
    g_free(back);
  }
}

TEST_F(Exports, WithoutAFileManagerTheOpenerGetsTheFolderByteForByte) {
  fs::path bin = folder / "bin";
  fs::create_directories(bin);
  fs::path log = folder / "opened";
  // The script ends each argument with a NUL and moves the finished log into place, so the log
  // never appears half written. It calls mv by its full path because PATH will hold nothing but
  // this folder.
  write_text(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + log.string() +
                                   ".part' && /bin/mv '" + log.string() + ".part' '" +
                                   log.string() + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  fs::path odd = folder / "\xff\xfe lib \"q\"\nx";
  fs::create_directories(odd);
  write_text(odd / "blob.stl", "solid");
  ScopedVariable path("PATH", bin.c_str());
  ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
  ASSERT_TRUE(tools::reveal_in_explorer(odd / "blob.stl"));
  // The opener runs on its own, so the test polls for the log: 200 waits of 25 ms, 5 s at most.
  for (int waited = 0; !fs::exists(log) && waited < 200; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // One argument is expected, the folder and not the file in it.
  EXPECT_EQ(read_text(log), odd.native() + std::string(1, '\0'));

  ScopedVariable nothing("PATH", (folder / "none").c_str());
  auto revealed = tools::reveal_in_explorer(odd / "blob.stl");
  EXPECT_EQ(revealed ? "revealed" : revealed.error(), "No such file or directory");
}

TEST(SiteSearch, BuildsEachSitesAddressFromTheCleanedWords) {
  struct Case {
    std::string site, words, address;
  };
  // Tab, DEL and U+0085 are dropped, outer spaces trimmed, and 150 letters cut to 100.
  const Case cases[] = {
      {"printables", "a b&c", "https://www.printables.com/search/models?q=a%20b%26c"},
      {"makerworld", " é ", "https://makerworld.com/en/search/models?keyword=%C3%A9"},
      {"thingiverse", "x\ty\x7f\xc2\x85z",
       "https://www.thingiverse.com/search?q=xyz&type=things&sort=relevant"},
      {"myminifactory", std::string(150, 'a'),
       "https://www.myminifactory.com/search/?query=" + std::string(100, 'a')},
      {"printables", "-._~!*'()", "https://www.printables.com/search/models?q=-._~%21%2A%27%28%29"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tools::site_search_address(c.site, c.words).value_or("none"), c.address) << c.words;
  // Site names are matched with their case.
  EXPECT_FALSE(tools::site_search_address("Printables", "x"));
  EXPECT_EQ(tools::site_search("unknown", "x").error(),
            "That site is not one Corvantile searches.");
}

}  // namespace
