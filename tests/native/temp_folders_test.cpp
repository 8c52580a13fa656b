/*
 * Runs the clean-up of temporary folders on real files below a scratch root that the fixture makes
 * before each test and deletes after it. A test lays out files, folders and links, sets
 * modification times where age matters, calls the clean-up and then looks at what is left. Age
 * decides for opened copies, while a held lock decides for the folders of a running copy. Link
 * targets are placed outside the folder being cleaned, so their survival shows that links were not
 * followed.
 */
#include "tools/temp_folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "slicing/work_folders.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class TempFolders : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run side by side apart. Whatever an earlier
  // process with the same id left there is cleared first.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("corvantile-temp-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The parent folders come first because a stream does not create them. The unnamed stream closes
  // at the end of its statement, so a modification time set on the returned path is not
  // overwritten by a late flush.
  fs::path file(const fs::path& relative, std::string text = "x") {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
  }

  fs::path root_;
};

TEST_F(TempFolders, OpenedLosesOnlyLoneCopiesOlderThanFourteenDays) {
  // One reading of the clock serves both for ageing the files and as the clean-up's present. With
  // two readings the case of exactly fourteen days would already be slightly older than that.
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    const char* folder;
    std::chrono::seconds age;
    int files;
    bool removed;
  };
  // Fourteen days are 14 * 86,400 = 1,209,600 seconds. A copy of exactly that age stays and one
  // second more removes it. A second file protects a folder even at thirty days, and a time in the
  // future counts as young.
  const Case cases[] = {
      {"fifteen-days", 15 * 24h, 1, true},
      {"thirteen-days", 13 * 24h, 1, false},
      {"exactly-fourteen-days", 1'209'600s, 1, false},
      {"one-second-more", 1'209'601s, 1, true},
      {"two-old-files", 30 * 24h, 2, false},
      {"in-the-future", -24h, 1, false},
  };
  fs::path opened = root_ / "Opened";
  for (const auto& c : cases)
    for (int i = 0; i < c.files; ++i)
      fs::last_write_time(
          file(fs::path("Opened") / c.folder / ("copy" + std::to_string(i) + ".stl")), now - c.age);
  // None of these three is a folder holding a lone file: one is empty, one is a file directly in
  // Opened, and one holds only another folder. Their age must not matter, hence the thirty days on
  // two of them.
  fs::create_directories(opened / "empty");
  fs::last_write_time(file("Opened/loose.stl"), now - 30 * 24h);
  fs::create_directories(opened / "nested" / "inner");
  fs::last_write_time(opened / "nested" / "inner", now - 30 * 24h);

  tools::clean_opened_at(opened, now);

  for (const auto& c : cases) EXPECT_EQ(fs::exists(opened / c.folder), !c.removed) << c.folder;
  EXPECT_TRUE(fs::exists(opened / "empty"));
  EXPECT_TRUE(fs::exists(opened / "loose.stl"));
  EXPECT_TRUE(fs::exists(opened / "nested" / "inner"));
}

TEST_F(TempFolders, OpenedKeepsALoneLinkAndItsTarget) {
  const auto now = fs::file_time_type::clock::now();
  fs::path outside = file("outside/model.stl");
  // The target is past the limit, so a clean-up that judged the link by the file behind it would
  // take this for an old lone copy.
  fs::last_write_time(outside, now - 30 * 24h);
  fs::create_directories(root_ / "Opened" / "linked");
  fs::create_symlink(outside, root_ / "Opened" / "linked" / "model.stl");
  tools::clean_opened_at(root_ / "Opened", now);
  EXPECT_TRUE(fs::is_symlink(root_ / "Opened" / "linked" / "model.stl"));
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(TempFolders, FilesBelowGoAndFoldersStayWithoutFollowingLinks) {
  file("Unpacked/1-0/.unpack/a.stl");
  file("Unpacked/1-0/.unpack/deep/er/b.obj");
  fs::path outside_file = file("outside/keep.stl");
  fs::path outside_folder = root_ / "outside" / "folder";
  file("outside/folder/inner.stl");
  fs::create_symlink(outside_file, root_ / "Unpacked" / "1-0" / "file-link.stl");
  fs::create_directory_symlink(outside_folder, root_ / "Unpacked" / "1-0" / "folder-link");

  tools::delete_files_below(root_ / "Unpacked");

  EXPECT_FALSE(fs::exists(root_ / "Unpacked/1-0/.unpack/a.stl"));
  EXPECT_FALSE(fs::exists(root_ / "Unpacked/1-0/.unpack/deep/er/b.obj"));
  EXPECT_TRUE(fs::is_directory(root_ / "Unpacked/1-0/.unpack/deep/er"));
  // A plain exists() follows a link and would also be false for a link whose target is gone.
  // Asking for the link's own status proves that the link itself was removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "Unpacked/1-0/file-link.stl")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "Unpacked/1-0/folder-link")));
  EXPECT_TRUE(fs::exists(outside_file));
  EXPECT_TRUE(fs::exists(outside_folder / "inner.stl"));
}

TEST_F(TempFolders, FoldersThatTheirOwnerCannotListAreOpenedUpFirst) {
  file("Unpacked/2-0/.unpack/locked/c.stl");
  // Without any permission bits an ordinary user cannot list this folder, so the file in it can
  // only go once the owner's bits are back.
  fs::permissions(root_ / "Unpacked/2-0/.unpack/locked", fs::perms::none);
  tools::delete_files_below(root_ / "Unpacked");
  // Modes are checked directly: root could list the folder anyway.
  EXPECT_EQ(fs::status(root_ / "Unpacked/2-0/.unpack/locked").permissions() & fs::perms::owner_all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(root_ / "Unpacked/2-0/.unpack/locked/c.stl"));
}

TEST_F(TempFolders, AFolderThatIsALinkIsNotEntered) {
  fs::path target = file("elsewhere/keep.stl").parent_path();
  fs::create_directory_symlink(target, root_ / "Unpacked");
  // Here the folder passed in is itself a link, so both functions must stop at the top level and
  // not just at links found further down.
  tools::delete_files_below(root_ / "Unpacked");
  tools::remove_abandoned(root_ / "Unpacked");
  // A folder that does not exist must be passed over without an exception.
  tools::delete_files_below(root_ / "missing");
  EXPECT_TRUE(fs::exists(target / "keep.stl"));
}

// Sets a folder's modification time `age` back.
void age_folder(const fs::path& folder, std::chrono::seconds age) {
  fs::last_write_time(folder, fs::file_time_type::clock::now() - age);
}

TEST_F(TempFolders, WorkFoldersLoseTheirLooseFilesAndTheFoldersOfCopiesThatNoLongerRun) {
  // Set before the Paths are made, so that the cache folder comes out below the scratch root and
  // not in the user's own cache.
  setenv("XDG_CACHE_HOME", root_.c_str(), 1);
  shell::Paths paths("app.corvantile.test");
  fs::path cache = root_ / "app.corvantile.test";
  fs::path outside = file("outside.gcode");
  for (const char* name : {"Slicing", "Sending"}) {
    file(cache / name / "old.gcode");
    file(cache / name / "sub" / "kept.gcode");
    file(cache / name / "gone" / "old.gcode");
    // Adding an entry renews a folder's modification time, so the ageing has to follow the files.
    // Two minutes are enough for "gone" to be removed, while the fresh "sub" stays.
    age_folder(cache / name / "gone", 2min);
    fs::create_symlink(outside, cache / name / "link.gcode");
  }
  slicing::clean_work_folders(paths);
  for (const char* name : {"Slicing", "Sending"}) {
    EXPECT_FALSE(fs::exists(cache / name / "old.gcode")) << name;
    EXPECT_TRUE(fs::exists(cache / name / "sub" / "kept.gcode")) << name << ": a folder just made may be about to be locked";
    EXPECT_FALSE(fs::exists(cache / name / "gone")) << name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache / name / "link.gcode"))) << name;
  }
  EXPECT_TRUE(fs::exists(outside));
  // Only the owner has access to the cache folder afterwards, which is mode 0700.
  EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(*tools::unpacked_folder(paths), cache / "Unpacked");
  EXPECT_EQ(*tools::opened_folder(paths), cache / "Opened");
}

// Another copy's clean-up takes only the folders whose lock no running copy holds.
TEST_F(TempFolders, TheCleanUpRemovesOnlyFoldersNoRunningCopyHolds) {
  fs::path unpacked = root_ / "Unpacked";
  auto running = platform::LockedFolder::make(unpacked);
  ASSERT_TRUE(running);
  file(running->path() / "7" / ".unpack" / "a.stl");
  // Declared outside the block so that the path outlives the object that holds the lock.
  fs::path ended;
  {
    auto earlier = platform::LockedFolder::make(unpacked);
    ASSERT_TRUE(earlier);
    ended = earlier->path();
    file(ended / "3" / ".unpack" / "locked" / "b.stl");
    // The abandoned folder contains one that cannot be listed, so removing it whole also needs the
    // permissions restored on the way down.
    fs::permissions(ended / "3" / ".unpack" / "locked", fs::perms::none);
  }  // that copy has ended: its lock went with it
  file("Unpacked/1234-0/.unpack/old.stl");  // an earlier version's folder, without a lock
  age_folder(unpacked / "1234-0", 2min);
  file("Unpacked/fresh/x.stl");  // a copy may be about to lock it
  file("Unpacked/loose.stl");
  fs::path outside = file("outside/keep.stl").parent_path();
  fs::create_directory_symlink(outside, unpacked / "link");

  tools::remove_abandoned(unpacked);

  EXPECT_TRUE(fs::exists(running->path() / "7" / ".unpack" / "a.stl"));
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_FALSE(fs::exists(unpacked / "1234-0"));
  EXPECT_TRUE(fs::exists(unpacked / "fresh" / "x.stl"));
  EXPECT_FALSE(fs::exists(unpacked / "loose.stl"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(unpacked / "link")));
  EXPECT_TRUE(fs::exists(outside / "keep.stl"));
}

TEST_F(TempFolders, ARunKeepsOneLockedFolderPerTemporaryFolderUntilItRemovesThem) {
  setenv("XDG_CACHE_HOME", root_.c_str(), 1);
  shell::Paths paths("app.corvantile.test");
  tools::RunFolders folders;
  auto unpacked = folders.folder(paths, "Unpacked");
  auto slicing = folders.folder(paths, "Slicing");
  ASSERT_TRUE(unpacked && slicing);
  EXPECT_EQ(unpacked->parent_path(), root_ / "app.corvantile.test" / "Unpacked");
  EXPECT_EQ(slicing->parent_path(), root_ / "app.corvantile.test" / "Slicing");
  EXPECT_EQ(*folders.folder(paths, "Unpacked"), *unpacked) << "one folder per run";
  EXPECT_TRUE(fs::exists(*unpacked / ".lock"));
  // Taking over a folder succeeds only when its lock is free, so this checks that the run really
  // holds it and has not merely created the file.
  EXPECT_FALSE(platform::take_abandoned(*unpacked)) << "its lock is held";
  // Gives remove_all() a folder with contents, hidden subfolder included, next to the Slicing one
  // that no file was added to.
  file(*unpacked / "0" / ".unpack" / "model.stl");
  folders.remove_all();
  EXPECT_FALSE(fs::exists(*unpacked));
  EXPECT_FALSE(fs::exists(*slicing));
}

}  // namespace
