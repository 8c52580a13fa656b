/*
 * Checks how a picked folder becomes a library root, how its models are counted, which computer
 * name is used, and what library and watch commands answer once a lock is poisoned. The folder
 * tests build real files in a scratch folder through touch, call the library function and remove
 * the folder again. The computer name test changes two environment variables of the whole process
 * and unsets both at its end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "library.h"
#include "platform/system.h"
#include "test_app.h"
#include "watch.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The parent folders come first because an ofstream does not create them and would fail without a
// word.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// An empty folder, or one holding just .git, Thumbs.db and DESKTOP.INI, is used as it is. One
// other file, such as Notes.txt, moves the library into a subfolder, unless corvantile.json marks
// the folder as a library already.
TEST(FolderRule, APickedFolderBecomesTheLibraryOrGetsOneInside) {
  struct Case {
    std::vector<std::string> entries;
    bool inside;
  } cases[] = {
      {{}, false},
      {{".git/config", "Thumbs.db", "DESKTOP.INI"}, false},
      {{"Notes.txt"}, true},
      {{"corvantile.json", "Notes.txt", "a.stl"}, false},
  };
  for (const auto& [entries, inside] : cases) {
    fs::path folder = fresh_folder("rule");
    for (const auto& entry : entries) touch(folder / entry);
    EXPECT_EQ(library::choose_root(folder), inside ? folder / "Corvantile Library" : folder) << entries.size();
    fs::remove_all(folder);
  }
}

// Dot files, dot folders and a subfolder with its own corvantile.json add nothing. A model inside
// the eighth nested folder counts, one inside the ninth does not.
TEST(FolderRule, ModelsAreCountedDownToEightLevelsAndUpTo500) {
  struct Case {
    std::vector<std::string> files;
    std::uint32_t count;
  } cases[] = {
      {{"a.stl", "b.STL", "c.3mf", ".part.stl", "notes.txt"}, 3},
      {{".cache/a.stl", "Other/corvantile.json", "Other/b.stl"}, 0},
      {{"1/2/3/4/5/6/7/8/in.stl", "1/2/3/4/5/6/7/8/9/out.stl"}, 1},
  };
  for (const auto& [files, count] : cases) {
    fs::path folder = fresh_folder("count");
    for (const auto& file : files) touch(folder / file);
    EXPECT_EQ(library::count_models(folder), count) << files.front();
    fs::remove_all(folder);
  }
  fs::path many = fresh_folder("many");
  for (int i = 0; i < 1000; ++i) touch(many / ("m" + std::to_string(i) + ".obj"));
  EXPECT_EQ(library::count_models(many), 500u);
  fs::remove_all(many);
}

// A COMPUTERNAME of blanks ends in "This PC" even though HOSTNAME is set, while one that is not
// valid text falls through to HOSTNAME.
TEST(ComputerName, FromTheEnvironmentPrintableTrimmedOrThisPc) {
  std::string long_name(100, 'n');
  struct Case {
    const char* computer;
    const char* host;
    std::string expected;
  } cases[] = {
      {"   ", "host", "This PC"},
      {" Workshop\t", nullptr, "Workshop"},
      {nullptr, "bench-pc", "bench-pc"},
      {long_name.c_str(), nullptr, std::string(80, 'n')},
      {"a\x01" "b", nullptr, "ab"},
      {"\xff", "host", "host"},
  };
  for (const auto& [computer, host, expected] : cases) {
    computer ? ::setenv("COMPUTERNAME", computer, 1) : ::unsetenv("COMPUTERNAME");
    host ? ::setenv("HOSTNAME", host, 1) : ::unsetenv("HOSTNAME");
    EXPECT_EQ(library::computer_name(), expected) << (computer ? computer : "(unset)");
  }
  ::unsetenv("COMPUTERNAME");
  ::unsetenv("HOSTNAME");
  std::string system_name = platform::host_name();
  EXPECT_EQ(library::computer_name(), system_name.empty() ? "This PC" : system_name);
}

}  // namespace

namespace {

TEST(PoisonedLocks, AnswerTheirTextsAndTheProgramGoesOn) {
  TestApp app;
  auto& state = app.states().manage<library::LibraryState>(library::LoadedSettings{fail("none"), {}, false});
  auto& watch = app.states().manage<watch::WatchState>();
  // The order matters: library_info still answers after this first lock is poisoned, and
  // folders_watch later reports the settings although the watchers are poisoned too.
  state.waiting_folder.poison();
  EXPECT_EQ(library::library_use_picked(app, state).error(), "settings are unavailable");
  EXPECT_TRUE(library::library_info(state));
  watch.watchers.poison();
  EXPECT_EQ(watch::folders_watch(app, state, watch).error(), "watcher is busy");
  state.settings.poison();
  EXPECT_EQ(watch::folders_watch(app, state, watch).error(), "settings are busy");
  EXPECT_EQ(library::library_info(state).error(), "settings are unavailable");
  EXPECT_EQ(library::library_set_device(app, state, "win12345678").error(), "settings are unavailable");
}

}  // namespace
