/*
 * Exercises the linked folder commands against real folders: resolving a path below a link,
 * adopting and forgetting links, and scanning for models. The fixture gives each of its tests a
 * fresh folder and a state that knows one link, "ln-1", and deletes the folder afterwards. Changes
 * to links go through that state and are saved to config/settings.json, so the tests compare the
 * file with what links_places reports from memory. The scan tests need just a folder and build
 * symbolic links to provoke loops and repeated paths.
 */
#include "links.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "library.h"
#include "scratch_folder.h"
#include "test_app.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders as well, so a test can name a deep path directly.
void write_file(const fs::path& file, const std::string& bytes = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses EXPECT because ASSERT returns without a value and so needs a void function. A failed scan
// is reported here and gives an empty list.
std::vector<std::string> scanned_paths(const fs::path& place) {
  auto scanned = links::scan_link(place);
  EXPECT_TRUE(scanned) << scanned.error();
  std::vector<std::string> paths;
  if (scanned)
    for (const auto& entry : *scanned) paths.push_back(entry.path);
  return paths;
}

// A computer with one linked folder, "ln-1", and a library folder beside it.
class Links : public ::testing::Test {
 protected:
  Links() : folder(fresh_test_folder("links-")), linked(folder / "Models"), state(loaded()) {
    fs::create_directories(linked);
  }
  ~Links() override { fs::remove_all(folder); }

  // Names a settings file that does not exist yet; neither it nor its config folder is made here,
  // which lets a test put something else in that place.
  library::LoadedSettings loaded() {
    library::LoadedSettings settings{folder / "config" / "settings.json", {}, false};
    settings.settings.library_folder = (folder / "Library").native();
    settings.settings.links["ln-1"] = linked.native();
    return settings;
  }

  // The order of these fields is the order they are built in: linked is derived from folder, and
  // loaded() reads both to build state, so state must stay last.
  fs::path folder;
  fs::path linked;
  library::LibraryState state;
};

// The shape of the path is judged before its kind, so "a.stl/" gets the path error and not the one
// about model files. Control characters are refused, including U+0085, while a no-break space, "*"
// and "?" pass. None of these files is created, so an accepted path says nothing about whether the
// file exists.
TEST_F(Links, LinkedFileChecksEachPartAndTheKindBeforeJoiningThem) {
  struct Case {
    std::string path;
    std::string answer;  // the error, or the path below the linked folder
  };
  const std::string bad = "not a file in the linked folder: ";
  const Case cases[] = {
      {"", "not a file in the linked folder"},
      {"/a.stl", bad + "/a.stl"},
      {"a.stl/", bad + "a.stl/"},
      {"a//b.stl", bad + "a//b.stl"},
      {"../a.stl", bad + "../a.stl"},
      {"./a.stl", bad + "./a.stl"},
      {"Sub/../a.stl", bad + "Sub/../a.stl"},
      {"a\\b.stl", bad + "a\\b.stl"},
      {"a:b.stl", bad + "a:b.stl"},
      {"tab\there.stl", bad + "tab\there.stl"},
      {"next\xC2\x85line.stl", bad + "next\xC2\x85line.stl"},
      {"x.txt", "That is not a model file."},
      {"Sub", "That is not a model file."},
      {"A.STL", "A.STL"},
      {"Sub/deep/b.gcode", "Sub/deep/b.gcode"},
      {"no break\xC2\xA0space*?.3mf", "no break\xC2\xA0space*?.3mf"},
      {"Big Part .stl", "Big Part .stl"},
  };
  for (const auto& c : cases) {
    auto file = links::linked_file(state, "ln-1", c.path);
    // Works on the path text alone, so it is fine that the file is absent.
    EXPECT_EQ(file ? file->lexically_relative(linked).native() : file.error(), c.answer) << c.path;
  }
  auto unknown = links::linked_file(state, "ln-2", "a.stl");
  EXPECT_EQ(unknown ? unknown->native() : unknown.error(), "This linked folder has not been located on this computer.");
}

TEST_F(Links, EveryCommandAnswersTheShortTextWhenALockIsPoisoned) {
  TestApp app;
  // Poisoned alone first, so the error can come from this lock and not from the settings lock.
  state.waiting_folder.poison();
  auto adopted = links::link_adopt_picked(app, state, "ln-1");
  EXPECT_EQ(adopted ? adopted->dump() : adopted.error(), "settings are unavailable");

  state.settings.poison();
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"links_places", links::links_places(state).error()},
      {"link_forget", links::link_forget(app, state, "ln-1").error()},
      {"link_move_place", links::link_move_place(app, state, "ln-1", "ln-2").error()},
      {"link_scan", links::link_scan(state, "ln-1").error()},
      {"link_read_bytes", links::link_read_bytes(state, "ln-1", "a.stl", true).error()},
      {"link_import", links::link_import(state, "ln-1", "a.stl").error()},
      {"adopt_folder", links::adopt_folder(state, "ln-2", linked).error()},
  };
  for (const auto& [command, error] : answers) EXPECT_EQ(error, "settings are unavailable") << command;
}

TEST_F(Links, AFolderWhosePathIsNotTextIsRefusedAndNothingIsSaved) {
  // This first save puts a settings file on disk, so there is text to compare after the refusal.
  // Prints itself is never created, which adopt_folder accepts.
  auto saved = links::adopt_folder(state, "ln-2", folder / "Prints");
  ASSERT_TRUE(saved) << saved.error();
  std::string before = read_file(folder / "config" / "settings.json");

  // A lone byte E9 is not valid UTF-8, yet Linux allows it in a file name, so the folder can
  // really be created.
  fs::path not_text = folder / "Caf\xE9";
  fs::create_directories(not_text);
  auto refused = links::adopt_folder(state, "ln-3", not_text);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "The folder's name is not valid text, so Corvantile could not find it again. Rename the folder, then choose it again.");
  EXPECT_EQ(read_file(folder / "config" / "settings.json"), before);
  // Still ln-1 and ln-2: the refused ln-3 did not reach the memory either.
  EXPECT_EQ(links::links_places(state)->size(), 2u);
}

TEST_F(Links, AFailedSaveAnswersItsErrorAndKeepsTheChangeInMemory) {
  // A regular file where a folder is needed makes the save fail with ENOTDIR, error 20 on Linux.
  write_file(folder / "config", "a file where the settings folder should be");
  TestApp app;
  auto forgotten = links::link_forget(app, state, "ln-1");
  ASSERT_FALSE(forgotten);
  EXPECT_EQ(forgotten.error(), "Not a directory (os error 20)");
  // The link is gone from memory although the save failed, so memory and disk may differ after
  // this error.
  EXPECT_TRUE(links::links_places(state)->empty());
}

TEST_F(Links, AScanFollowsLinksButReadsEachFolderOnce) {
  // Two links back to the linked folder would otherwise make 2^32 folders of it.
  write_file(linked / "top.stl");
  fs::create_directory_symlink(".", linked / "a");
  fs::create_directory_symlink(".", linked / "b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(scanned_paths(linked), std::vector<std::string>{"top.stl"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  // Two folders that link to each other: each is read once, under the first path that reaches it.
  fs::path place = folder / "Crossed";
  write_file(place / "x" / "a.stl");
  write_file(place / "y" / "b.stl");
  // A relative target is resolved from the folder that holds the link, so "../y" here means
  // Crossed/y.
  fs::create_directory_symlink("../y", place / "x" / "toy");
  fs::create_directory_symlink("../x", place / "y" / "tox");
  // Folder y is reached through x/toy first, so b.stl is not listed again as y/b.stl, and tox
  // leads back to x, which has been read.
  EXPECT_EQ(scanned_paths(place), (std::vector<std::string>{"x/a.stl", "x/toy/b.stl"}));

  // A lattice: 22 levels, each folder holding two links to the next, would list its one file 2^21 times.
  fs::path lattice = folder / "Lattice";
  // Each link points at a level that does not exist until the next pass makes it; creating a
  // symbolic link does not need its target.
  for (int level = 0; level < 22; ++level) {
    fs::path at = lattice / ("l" + std::to_string(level));
    fs::create_directories(at);
    if (level == 21) write_file(at / "deep.stl");
    else
      for (const char* name : {"p", "q"}) fs::create_directory_symlink("../l" + std::to_string(level + 1), at / name);
  }
  // From l0 to l21 takes 21 steps, and p is followed before q, hence 21 times "p".
  EXPECT_EQ(scanned_paths(lattice / "l0"), std::vector<std::string>{"p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/deep.stl"});

  // A link to the folder itself from outside it is followed like any other.
  fs::path outer = folder / "Outer";
  write_file(outer / "o.stl");
  fs::create_directory_symlink(linked, outer / "inner");
  EXPECT_EQ(scanned_paths(outer), (std::vector<std::string>{"inner/top.stl", "o.stl"}));
}

// Each name listed and each folder opened counts: 11 names at the top, the subfolder, its 10 names.
TEST_F(Links, AScanPastItsBoundOfEntriesAndFoldersIsRefusedWithASentence) {
  for (int i = 0; i < 10; ++i) write_file(linked / ("m" + std::to_string(i) + ".stl"));
  for (int i = 0; i < 10; ++i) write_file(linked / "sub" / ("n" + std::to_string(i) + ".txt"));
  // The sum is 11 + 1 + 10 = 22, so a bound of 22 passes and 21 fails on the last name. A bound of
  // 11 leaves no room to open the subfolder, and 10 already fails at the top. The .txt names use
  // up the bound but are not in the result, so 10 entries are found.
  struct Case {
    std::size_t most;
    std::size_t found;  // or refused
    bool refused;
  } cases[] = {{22, 10, false}, {21, 0, true}, {11, 0, true}, {10, 0, true}};
  for (const auto& c : cases) {
    auto scanned = links::scan_link(linked, c.most);
    ASSERT_EQ(!scanned, c.refused) << c.most;
    if (c.refused) {
      // The sentence names the figure of 1,000,000 whatever bound was passed in.
      EXPECT_EQ(scanned.error(),
                "This folder holds more than 1,000,000 files and folders, more than Corvantile reads in one pass. "
                "Link a folder further down that holds your models.");
    } else {
      EXPECT_EQ(scanned->size(), c.found);
    }
  }
}

// Level 33 is left out without an error: 33 files are written and 32 come back. The path of
// level32.stl has 32 folders before the name, so 32 slashes.
TEST_F(Links, AScanReadsFoldersDownTo32LevelsBelowTheLinkedFolder) {
  fs::path at = linked;
  for (int level = 1; level <= 33; ++level) {
    at /= "d";
    write_file(at / ("level" + std::to_string(level) + ".stl"));
  }
  // Depth first: the deepest file read comes first.
  auto paths = scanned_paths(linked);
  ASSERT_EQ(paths.size(), 32u);
  EXPECT_EQ(std::count(paths.front().begin(), paths.front().end(), '/'), 32) << paths.front();
  EXPECT_TRUE(paths.front().ends_with("/d/level32.stl")) << paths.front();
}

// Both ends are tested on each side: 4 and 64 characters pass, 3 and 65 fail. Letters means ASCII
// letters, so an accented one is refused.
TEST(LinkIds, FourToSixtyFourLettersDigitsAndDashes) {
  const std::pair<std::string, bool> cases[] = {
      {"ln-1", true},      {std::string(64, 'a'), true}, {"ln-1700000000000-a1b2", true}, {"ABCD", true},
      {"abc", false},      {std::string(65, 'a'), false}, {"ln_1", false},                {"ln 1", false},
      {"ln-\xC3\xA9t\xC3\xA9", false}, {"", false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(links::valid_link_id(id), valid) << id;
}

}  // namespace
