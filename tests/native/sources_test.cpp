/*
 * Checks the register that trades file paths for tokens, and the walk that turns dropped files and
 * folders into such tokens. An ordinary token can be used again and again, while one made for a
 * single import is used up when taken. Either kind is forgotten once enough newer ones have come.
 * Grants for one import share a keeper whose last holder decides when an unpacked folder may go.
 * The walk registers its finds as it meets them, so the token numbers show its order.
 */
#include "sources.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

#include <fstream>

#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(Granted, TokensCountFromOneAndTheOldestIsForgottenPastTheBound) {
  sources::Granted granted;
  EXPECT_EQ(granted.register_path("/a/first.stl"), "file-1");
  EXPECT_EQ(granted.register_path("/a/second.stl"), "file-2");
  // Starts at 2 for the two tokens above, so the register ends up exactly full and nothing is
  // forgotten yet.
  for (std::size_t i = 2; i < sources::Granted::capacity; ++i) granted.register_path("/a/more.stl");
  EXPECT_EQ(granted.resolve("file-1").value(), "/a/first.stl");
  // One more than the register holds pushes out file-1 alone. Numbers go on counting and are not
  // given out again, so an old token cannot come to mean another file.
  EXPECT_EQ(granted.register_path("/a/last.stl"), "file-200001");
  EXPECT_EQ(granted.resolve("file-1").error(), "Corvantile no longer knows that file. Add it again.");
  EXPECT_EQ(granted.resolve("file-2").value(), "/a/second.stl");
  // Asked twice on purpose: resolving a token does not use it up.
  EXPECT_EQ(granted.resolve("file-2").value(), "/a/second.stl");
  EXPECT_EQ(granted.resolve("file-200001").value(), "/a/last.stl");
  EXPECT_FALSE(granted.resolve("file-200002"));
}

// The members of one unpacked pack share a keeper of their folder: each import takes its token,
// and the folder goes once the last import has ended; an ordinary token stays for later calls.
TEST(Granted, OneImportTokensKeepTheirFolderUntilTheLastIsTakenAndDone) {
  sources::Granted granted;
  auto folder = std::make_shared<int>(0);
  // Watches the folder's keeper without holding it, so expired() tells when the last real holder
  // has gone.
  std::weak_ptr<int> kept = folder;
  std::string first = granted.register_once("/u/1/a.stl", folder);
  std::string second = granted.register_once("/u/1/b.stl", folder);
  std::string picked = granted.register_path("/a/picked.stl");
  // Gives up the test's own hold; from here only the register and the grants keep the folder.
  folder.reset();

  for (int call = 0; call < 2; ++call) {
    auto grant = granted.take(picked);
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->path, "/a/picked.stl");
    EXPECT_EQ(grant->keeper, nullptr);
  }
  {
    // The grant lives until the end of its block and stands for a running import.
    auto grant = granted.take(first);
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->path, "/u/1/a.stl");
    EXPECT_EQ(granted.take(first).error(), sources::unknown_token) << "a member is imported once";
  }
  EXPECT_FALSE(kept.expired()) << "the other member still needs the folder";
  {
    // The register has now handed out its last hold, so this grant alone keeps the folder.
    auto grant = granted.take(second);
    ASSERT_TRUE(grant);
    EXPECT_FALSE(kept.expired()) << "the folder went while its last import still ran";
  }
  EXPECT_TRUE(kept.expired());
}

TEST(Granted, AForgottenOneImportTokenLetsItsFolderGo) {
  sources::Granted granted;
  auto folder = std::make_shared<int>(0);
  std::weak_ptr<int> kept = folder;
  // Moved in, so that the register is the only holder and forgetting the token must end the
  // keeper.
  granted.register_once("/u/2/a.stl", std::move(folder));
  for (std::size_t i = 0; i < sources::Granted::capacity; ++i) granted.register_path("/a/more.stl");
  EXPECT_TRUE(kept.expired());
}

TEST(DroppedFiles, FoldersAreWalkedInByteOrderWithTheirLabels) {
  fs::path home = fresh_folder("drop");
  fs::path models = home / "Models";
  fs::path deep = models;
  // A chain of twelve folders, d1 to d12. The file in d11 is found and the one in d12 is not,
  // which marks how deep the walk goes.
  for (int level = 1; level <= 12; ++level) deep /= "d" + std::to_string(level);
  fs::create_directories(deep);
  fs::create_directories(models / ".hidden");
  fs::create_directories(models / "Sub");
  // Only the last extension counts, in either case: x.STL and p.7Z are taken, y.stl.txt is not. A
  // .cvpack is taken when picked by itself but not when met inside a folder.
  for (fs::path file : {models / "a.stl", models / "B.stl", models / "notes.txt", models / ".hidden" / "c.stl",
                        models / "Sub" / "d.obj", models / "x.STL", models / "y.stl.txt", models / "p.7Z",
                        models / "in.cvpack", deep.parent_path() / "found.3mf", deep / "lost.3mf", home / "own.cvpack"})
    std::ofstream(file) << "x";
  // Links are not followed, neither inside the folder nor, as with link.stl below, when picked
  // directly.
  fs::create_symlink(models / "a.stl", models / "link.stl");
  fs::create_symlink(models / "Sub", models / "linked folder");

  sources::Granted granted;
  auto picked = sources::collect_picked(granted, {models, home / "own.cvpack", home / "own.cvpack", models / "link.stl"});
  std::vector<std::string> seen;
  for (const auto& file : picked) seen.push_back(json(file).dump());
  std::string levels = "Models/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11";
  // Files and folders are sorted together by byte, so B.stl and Sub come before a.stl. The label
  // starts at the dropped folder's own name, and a file picked directly has none. The same file
  // picked twice gets two tokens.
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
