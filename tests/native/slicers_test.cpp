// Finding the slicers: the folders of PATH and a slicer's program in them.
#include "tools/slicers.h"

#include <gtest/gtest.h>

#include "scoped_variable.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(ProgramFolders, AreTheAbsoluteFoldersOfPathWithoutRepeatsInARow) {
  const std::pair<const char*, std::vector<fs::path>> cases[] = {
      {"/usr/local/bin:/usr/bin:/bin", {"/usr/local/bin", "/usr/bin", "/bin"}},
      {"/usr/bin:/usr/bin:/bin:/usr/bin", {"/usr/bin", "/bin", "/usr/bin"}},
      {":bin:./tools:/opt/x::", {"/opt/x"}},
      {"", {}},
  };
  for (const auto& [path, folders] : cases) {
    ScopedVariable variable("PATH", path);
    EXPECT_EQ(tools::program_folders(), folders) << path;
  }
  ScopedVariable unset("PATH", nullptr);
  EXPECT_EQ(tools::program_folders(), std::vector<fs::path>{});
}

TEST(FindSlicer, TheFirstFolderWithAnExecutableProgramFileOfTheSlicersName) {
  fs::path root = fresh_test_folder("slicers-");
  auto program = [&](const fs::path& file, fs::perms perms) {
    fs::create_directories(file.parent_path());
    write_text(file, "#!/bin/sh\n");
    fs::permissions(file, perms);
  };
  program(root / "plain/prusa-slicer", fs::perms::owner_read);
  fs::create_directories(root / "folder/prusa-slicer");
  program(root / "first/prusa-slicer", fs::perms::owner_all);
  program(root / "second/prusa-slicer", fs::perms::owner_all);
  program(root / "other/prusa-slicer-console", fs::perms::owner_all);
  const std::vector<fs::path> folders{root / "missing", root / "plain", root / "folder",
                                      root / "other",   root / "first", root / "second"};
  EXPECT_EQ(tools::find_slicer_in(folders, "prusaslicer"), root / "first/prusa-slicer");
  EXPECT_EQ(tools::find_slicer_in({root / "plain", root / "other"}, "prusaslicer"), std::nullopt);
  EXPECT_EQ(tools::find_slicer_in(folders, "unknown"), std::nullopt);
  fs::remove_all(root);
}

}  // namespace
