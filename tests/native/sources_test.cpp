#include "sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(Granted, TokensCountFromOneAndTheOldestIsForgottenPastTheBound) {
  sources::Granted granted;
  EXPECT_EQ(granted.register_path("/a/first.stl"), "file-1");
  EXPECT_EQ(granted.register_path("/a/second.stl"), "file-2");
  for (std::size_t i = 2; i < sources::Granted::capacity; ++i) granted.register_path("/a/more.stl");
  EXPECT_EQ(granted.resolve("file-1").value(), "/a/first.stl");
  EXPECT_EQ(granted.register_path("/a/last.stl"), "file-200001");
  EXPECT_EQ(granted.resolve("file-1").error(), "Corvantile no longer knows that file. Add it again.");
  EXPECT_EQ(granted.resolve("file-2").value(), "/a/second.stl");
  EXPECT_EQ(granted.resolve("file-2").value(), "/a/second.stl");
  EXPECT_EQ(granted.resolve("file-200001").value(), "/a/last.stl");
  EXPECT_FALSE(granted.resolve("file-200002"));
}

TEST(DroppedFiles, FoldersAreWalkedInByteOrderWithTheirLabels) {
  fs::path home = fresh_folder("drop");
  fs::path models = home / "Models";
  fs::path deep = models;
  for (int level = 1; level <= 12; ++level) deep /= "d" + std::to_string(level);
  fs::create_directories(deep);
  fs::create_directories(models / ".hidden");
  fs::create_directories(models / "Sub");
  for (fs::path file : {models / "a.stl", models / "B.stl", models / "notes.txt", models / ".hidden" / "c.stl",
                        models / "Sub" / "d.obj", models / "x.STL", models / "y.stl.txt", models / "p.7Z",
                        models / "in.cvpack", deep.parent_path() / "found.3mf", deep / "lost.3mf", home / "own.cvpack"})
    std::ofstream(file) << "x";
  fs::create_symlink(models / "a.stl", models / "link.stl");
  fs::create_symlink(models / "Sub", models / "linked folder");

  sources::Granted granted;
  auto picked = sources::collect_picked(granted, {models, home / "own.cvpack", home / "own.cvpack", models / "link.stl"});
  std::vector<std::string> seen;
  for (const auto& file : picked) seen.push_back(json(file).dump());
  std::string levels = "Models/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11";
  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"({"source":"file-1","name":"B.stl","folder":"Models"})",
                      R"({"source":"file-2","name":"d.obj","folder":"Models/Sub"})",
                      R"({"source":"file-3","name":"a.stl","folder":"Models"})",
                      R"({"source":"file-4","name":"found.3mf","folder":")" + levels + R"("})",
                      R"({"source":"file-5","name":"p.7Z","folder":"Models"})",
                      R"({"source":"file-6","name":"x.STL","folder":"Models"})",
                      R"({"source":"file-7","name":"own.cvpack"})",
                      R"({"source":"file-8","name":"own.cvpack"})",
                  }));
  EXPECT_EQ(granted.resolve("file-7").value(), home / "own.cvpack");
  EXPECT_TRUE(sources::collect_picked(granted, {home / "Models" / "notes.txt", home / "absent.stl"}).empty());
  fs::remove_all(home);
}

}  // namespace
