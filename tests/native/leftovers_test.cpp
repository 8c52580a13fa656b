/*
 * Checks the clean-up of temporary files that interrupted writes leave in a library. One test pins
 * which names count as the program's own; the other builds a scratch library of old and fresh
 * files, cleans it once and compares what is gone with what must stay.
 */
#include "library/leftovers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A name counts when it has a tilde, a non-empty name, a dot, two numbers joined by a hyphen and a
// lower-case .tmp at the very end.
TEST(Leftovers, OnlyTheProgramsOwnTemporaryNamesCount) {
  struct Case {
    const char* name;
    bool own;
  } cases[] = {
      {"~item.json.4312-17.tmp", true}, {"~incoming.7-0.tmp", true},   {"~a.b.c.1-2.tmp", true},
      {"~notes.txt", false},            {"~notes.tmp", false},         {"~.1-2.tmp", false},
      {"~a.json.x-1.tmp", false},       {"~a.json.1-.tmp", false},     {"~a.json.12.tmp", false},
      {"a.json.1-2.tmp", false},        {"~a.json.1-2.TMP", false},    {"~a.json.1-2.tmp.bak", false},
  };
  for (const auto& [name, own] : cases) EXPECT_EQ(library::is_own_temporary_name(name), own) << name;
}

TEST(Leftovers, RemovesOldOnesInTheRecordFoldersAndNothingElse) {
  fs::path root = fresh_test_folder("leftovers-");
  auto now = std::chrono::system_clock::now();
  auto put = [&](const std::string& path, std::chrono::hours age) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << "x";
    fs::last_write_time(root / path, fs::file_time_type::clock::now() - age);
  };
  // The two ages lie an hour to either side of one day, so the age limit must fall between them.
  const std::chrono::hours old{25}, fresh{23};
  std::vector<std::string> removed = {"~corvantile.json.1-1.tmp", "items/~a.json.1-2.tmp", "blobs/~incoming.9-0.tmp",
                                      "thumbs/~t.jpg.3-3.tmp",    "devices/~d.json.4-4.tmp",
                                      "printing/preset/~p.json.5-5.tmp", "changes/dev1/~00000001.json.6-6.tmp"};
  std::vector<std::string> kept = {"items/~b.json.1-3.tmp", "items/~notes.txt",  "items/a.json",
                                   "other/~o.json.1-4.tmp", "items/sub/~s.json.1-5.tmp"};
  for (const auto& path : removed) put(path, old);
  // Only this file is kept for its age. The others are old and stay because of their name or their
  // folder.
  put(kept[0], fresh);
  for (std::size_t i = 1; i < kept.size(); ++i) put(kept[i], old);
  fs::create_directories(root / "outside");
  put("outside/~x.json.1-6.tmp", old);
  fs::create_symlink(root / "outside" / "~x.json.1-6.tmp", root / "items" / "~l.json.1-7.tmp");
  // The clean-up must not follow this link: the old file behind it has a matching name and would
  // otherwise be deleted outside the record folders.
  fs::create_directory_symlink(root / "outside", root / "printing" / "linked");

  library::remove_leftovers(root, now);

  for (const auto& path : removed) EXPECT_FALSE(fs::exists(root / path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(root / path)) << path;
  EXPECT_TRUE(fs::is_symlink(root / "items" / "~l.json.1-7.tmp"));
  EXPECT_TRUE(fs::exists(root / "outside" / "~x.json.1-6.tmp"));
  fs::remove_all(root);
}

}  // namespace
