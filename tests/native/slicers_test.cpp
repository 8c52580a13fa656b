// Finding the slicers: the folders programs are installed in, and a slicer's program in them.
#include "tools/slicers.h"

#include <gtest/gtest.h>

#include "scoped_variable.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Writes a small script and then sets its permissions to exactly the given ones. The order
// matters: a file made read-only first could not be written by an ordinary user, and replacing the
// permissions is what takes the right to run away in the tests that need a file without it.
void program(const fs::path& file, fs::perms perms = fs::perms::owner_all) {
  fs::create_directories(file.parent_path());
  write_text(file, "#!/bin/sh\n");
  fs::permissions(file, perms);
}

TEST(ProgramFolders, AreTheAbsoluteFoldersOfPathThenFlatpaksAndTheHomeFoldersEachOnce) {
  ScopedVariable home("HOME", "/h");
  ScopedVariable data("XDG_DATA_HOME", "/d");
  // The folders expected after those of PATH, in this order: the system's Flatpak programs, those
  // under XDG_DATA_HOME, then three folders under HOME.
  const std::vector<fs::path> tail{"/var/lib/flatpak/exports/bin", "/d/flatpak/exports/bin", "/h/Applications",
                                   "/h/AppImages", "/h/.local/bin"};
  auto with_tail = [&](std::vector<fs::path> folders) {
    folders.insert(folders.end(), tail.begin(), tail.end());
    return folders;
  };
  // Empty and relative entries are dropped, so ":bin:./tools:/opt/x::" leaves only /opt/x. A
  // repeated folder keeps its first place, also across the two halves: with /h/.local/bin already
  // in PATH it leads the list and is missing from the tail.
  const std::pair<const char*, std::vector<fs::path>> cases[] = {
      {"/usr/local/bin:/usr/bin:/bin", with_tail({"/usr/local/bin", "/usr/bin", "/bin"})},
      {"/usr/bin:/usr/bin:/bin:/usr/bin", with_tail({"/usr/bin", "/bin"})},
      {":bin:./tools:/opt/x::", with_tail({"/opt/x"})},
      {"/h/.local/bin:/usr/bin", {"/h/.local/bin", "/usr/bin", "/var/lib/flatpak/exports/bin",
                                  "/d/flatpak/exports/bin", "/h/Applications", "/h/AppImages"}},
      {"", tail},
  };
  for (const auto& [path, folders] : cases) {
    ScopedVariable variable("PATH", path);
    EXPECT_EQ(tools::program_folders(), folders) << path;
  }
  ScopedVariable no_path("PATH", nullptr);
  ScopedVariable no_home("HOME", nullptr);
  ScopedVariable no_data("XDG_DATA_HOME", nullptr);
  // With neither HOME nor XDG_DATA_HOME no folder can be built from them, so just the fixed
  // Flatpak folder is left.
  EXPECT_EQ(tools::program_folders(), std::vector<fs::path>{"/var/lib/flatpak/exports/bin"});
}

TEST(FindSlicer, TheFirstFolderWithAnExecutableProgramFileOfTheSlicersName) {
  fs::path root = fresh_test_folder("slicers-");
  // Readable but not executable, so the right name alone is not enough.
  program(root / "plain/prusa-slicer", fs::perms::owner_read);
  // A folder may well carry execute permission, so the search has to ask for a file as well.
  fs::create_directories(root / "folder/prusa-slicer");
  fs::create_directories(root / "dangling");
  // The link's target is never made: the name is there, but no file stands behind it.
  fs::create_symlink(root / "nowhere", root / "dangling/prusa-slicer");
  program(root / "first/prusa-slicer");
  program(root / "second/prusa-slicer");
  // A longer name that merely begins with the slicer's must not match.
  program(root / "other/prusa-slicer-console");
  // The five folders without a usable program come before the two good ones, so the search has to
  // pass each of them by and then stop at "first" without going on to "second".
  const std::vector<fs::path> folders{root / "missing", root / "plain", root / "folder", root / "dangling",
                                      root / "other",   root / "first", root / "second"};
  EXPECT_EQ(tools::find_slicer_in(folders, "prusaslicer"), root / "first/prusa-slicer");
  EXPECT_EQ(tools::find_slicer_in({root / "plain", root / "folder", root / "dangling", root / "other"}, "prusaslicer"),
            std::nullopt);
  EXPECT_EQ(tools::find_slicer_in(folders, "unknown"), std::nullopt);
  fs::remove_all(root);
}

// One folder holding the named files (a trailing "-" makes a file that cannot be run): the file
// each slicer is found as there.
TEST(FindSlicer, InAFolderNamesComeBeforeFlatpaksAndThoseBeforeTheNewestAppImage) {
  struct Case {
    const char* id;
    std::vector<std::string> files;
    const char* found;  // null: not found
  };
  // Versions compare as numbers: 5.10.0 is newer than 5.9.0, although as text "5.9" sorts after
  // "5.1". A newer AppImage that cannot be run gives way to an older one that can, the ending may
  // be in lower case, and a name with something after the ending, such as ".zsync", does not
  // count.
  const Case cases[] = {
      {"cura", {"UltiMaker-Cura-5.7.0-linux-X64.AppImage", "UltiMaker-Cura-5.8.1-linux-X64.AppImage"},
       "UltiMaker-Cura-5.8.1-linux-X64.AppImage"},
      {"cura", {"UltiMaker-Cura-5.9.0-linux-X64.AppImage", "UltiMaker-Cura-5.10.0-linux-X64.AppImage"},
       "UltiMaker-Cura-5.10.0-linux-X64.AppImage"},
      {"cura", {"UltiMaker-Cura-5.10.0.AppImage-", "UltiMaker-Cura-5.9.0.AppImage"}, "UltiMaker-Cura-5.9.0.AppImage"},
      {"cura", {"ultimaker_cura-5.8.appimage", "UltiMaker-Cura-5.7.1.AppImage"}, "ultimaker_cura-5.8.appimage"},
      {"cura", {"UltiMaker-Cura-5.7.0.AppImage", "cura"}, "cura"},
      {"cura", {"cura", "UltiMaker-Cura"}, "UltiMaker-Cura"},
      {"cura", {"Cura-5.8.0.AppImage", "UltiMaker-Cura-5.8.0.AppImage.zsync"}, nullptr},
      {"orca", {"io.github.softfever.OrcaSlicer", "OrcaSlicer_Linux_V2.1.1.AppImage"}, "io.github.softfever.OrcaSlicer"},
      {"orca", {"io.github.softfever.OrcaSlicer", "com.orcaslicer.OrcaSlicer"}, "com.orcaslicer.OrcaSlicer"},
      {"orca", {"com.orcaslicer.OrcaSlicer", "orca-slicer"}, "orca-slicer"},
      {"bambu", {"Bambu_Studio_linux-v1.10.0.AppImage", "Bambu_Studio_linux-v1.9.2.AppImage"}, "Bambu_Studio_linux-v1.10.0.AppImage"},
      {"bambu", {"com.bambulab.BambuStudio-"}, nullptr},
      {"prusaslicer", {"PrusaSlicer-2.8.1+linux-x64-GTK3.AppImage", "com.prusa3d.PrusaSlicer"}, "com.prusa3d.PrusaSlicer"},
      {"prusaslicer", {"PrusaSlicer-2.8.1+linux-x64-GTK3.AppImage"}, "PrusaSlicer-2.8.1+linux-x64-GTK3.AppImage"},
  };
  for (const auto& c : cases) {
    fs::path folder = fresh_test_folder("slicer-folder-");
    for (const auto& file : c.files) {
      bool runnable = !file.ends_with('-');
      // The marker "-" is cut off before the file is made, so the name on disk is the real one and
      // just the execute permission differs.
      program(folder / (runnable ? file : file.substr(0, file.size() - 1)),
              runnable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    // With a single folder in the list, the answer depends on the ranking of names alone.
    auto found = tools::find_slicer_in({folder}, c.id);
    if (c.found)
      EXPECT_EQ(found, folder / c.found) << c.id << " " << c.files.front();
    else
      EXPECT_EQ(found, std::nullopt) << c.id << " " << c.files.front();
    fs::remove_all(folder);
  }
}

// The ranking of names holds within one folder only. Here the AppImage, which ranks last in a
// shared folder, is found because its folder is searched first.
TEST(FindSlicer, AnEarlierFolderWinsOverABetterNameInALaterOne) {
  fs::path root = fresh_test_folder("slicer-order-");
  program(root / "AppImages/OrcaSlicer_Linux_V2.1.1.AppImage");
  program(root / "bin/orca-slicer");
  EXPECT_EQ(tools::find_slicer_in({root / "AppImages", root / "bin"}, "orca"),
            root / "AppImages/OrcaSlicer_Linux_V2.1.1.AppImage");
  fs::remove_all(root);
}

}  // namespace
