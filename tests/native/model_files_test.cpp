// Model references, model files and the names and paths of save dialogs.
#include <gtest/gtest.h>

#include <fstream>

#include "library.h"
#include "scratch_folder.h"
#include "text.h"
#include "tools/model_files.h"
#include "tools/save_targets.h"

namespace fs = std::filesystem;

namespace {

// A digest in shape only: 64 lowercase hex characters. write_file puts the same text in every
// file, so the tests find blobs by name and not by a match between digest and content.
const std::string sha(64, 'a');
constexpr char not_in_library[] = "That is not a model file in the library.";
constexpr char blob_not_there[] =
    "This model's file is not in the library folder. It may still be syncing from another computer.";
constexpr char linked_file_gone[] = "This model's file is no longer in its folder.";

// The message quotes the full path of the link, which differs from run to run, so the expected
// text is built from the test's own folder.
std::string link_inside(const fs::path& link) {
  return "Corvantile does not follow links inside its library folder: " + link.native() + ".";
}

// An ofstream does not create folders, so the parents come first. The stream is a temporary, which
// closes the file at the end of the statement, before a test looks at it.
void write_file(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "solid x\n";
}

// A library with one blob, and a linked folder "ln-1" with one model file.
class ModelFiles : public ::testing::Test {
 protected:
  // The state is built from the settings before either file is written, so the tests rely on files
  // being looked up at the time of the call.
  ModelFiles() : folder(fresh_test_folder("model-files-")), state(loaded()) {
    write_file(folder / "Library" / "blobs" / (sha + ".stl"));
    write_file(folder / "Models" / "Sub" / "part.stl");
  }
  // remove_all deletes a symbolic link and not what it points to, so the links made by the tests
  // are removed as links.
  ~ModelFiles() override { fs::remove_all(folder); }

  // The first member carries a failure while the settings beside it are filled in by hand, so no
  // settings file is needed.
  library::LoadedSettings loaded() {
    library::LoadedSettings settings{fail("no settings file in this test"), {}, false};
    settings.settings.library_folder = (folder / "Library").native();
    settings.settings.links["ln-1"] = (folder / "Models").native();
    return settings;
  }

  // The path below the test's folder, or the error.
  std::string answer(const lib::ModelRef& model) {
    // lexically_relative works on the text of the path and resolves no link, so a file found
    // through alias.stl is still reported as Models/alias.stl.
    auto path = tools::model_path(state, model);
    return path ? path->lexically_relative(folder).native() : path.error();
  }

  // Must stay declared above state: members are initialised in declaration order, and loaded()
  // reads this folder while state is being built.
  fs::path folder;
  library::LibraryState state;
};

TEST_F(ModelFiles, ABlobIsNamedByItsDigestAndKindExactly) {
  const std::string blob = "Library/blobs/" + sha + ".stl";
  // A folder with the name of a blob, to show that a name that exists is not enough.
  fs::create_directories(folder / "Library" / "blobs" / (sha + ".obj"));
  // The target is an existing model file, so the refusal comes from the link itself and not from a
  // missing file.
  fs::create_symlink(folder / "Models" / "Sub" / "part.stl", folder / "Library" / "blobs" / (sha + ".3mf"));
  // The malformed digests have 63 characters, 65 characters, or an uppercase letter at the front.
  // The digest of 64 'b' characters is well formed, so it gets as far as the lookup and has
  // another message.
  const std::pair<lib::ModelRef, std::string> cases[] = {
      {{sha, "stl", "Part", std::nullopt, std::nullopt}, blob},
      {{sha, "stl", "Part", "ln-1", std::nullopt}, blob},  // a link without a path names the blob
      {{sha, "stl", "Part", std::nullopt, "Sub/part.stl"}, blob},
      {{sha, "STL", "Part", std::nullopt, std::nullopt}, not_in_library},
      {{sha, "zip", "Part", std::nullopt, std::nullopt}, not_in_library},
      {{sha.substr(1), "stl", "Part", std::nullopt, std::nullopt}, not_in_library},
      {{sha + "a", "stl", "Part", "ln-1", std::nullopt}, not_in_library},
      {{"A" + sha.substr(1), "stl", "Part", std::nullopt, std::nullopt}, not_in_library},
      {{std::string(64, 'b'), "stl", "Part", std::nullopt, std::nullopt}, blob_not_there},
      {{sha, "obj", "Part", std::nullopt, std::nullopt}, blob_not_there},  // a folder
      {{sha, "3mf", "Part", std::nullopt, std::nullopt},  // a link out of the library is never followed
       link_inside(folder / "Library" / "blobs" / (sha + ".3mf"))},
  };
  for (const auto& [model, expected] : cases) EXPECT_EQ(answer(model), expected) << model.sha256 << "." << model.ext;

  // A blob folder that is a link is never followed either.
  fs::rename(folder / "Library" / "blobs", folder / "elsewhere");
  // The blob can still be reached under its old path, now through the linked folder, and the
  // message names that folder and not the blob. This comes after the table because it changes the
  // answer for every blob.
  fs::create_directory_symlink(folder / "elsewhere", folder / "Library" / "blobs");
  EXPECT_EQ(answer({sha, "stl", "Part", std::nullopt, std::nullopt}), link_inside(folder / "Library" / "blobs"));

  library::LibraryState no_library(library::LoadedSettings{fail("no settings file in this test"), {}, false});
  auto refused = tools::blob_path(no_library, sha, "stl");
  EXPECT_EQ(refused ? refused->native() : refused.error(), "No library folder has been chosen.");
}

TEST_F(ModelFiles, ALinkedFileMustBeAnExistingFileLinksFollowed) {
  fs::create_directories(folder / "Models" / "folder.stl");
  fs::create_symlink(folder / "Models" / "Sub" / "part.stl", folder / "Models" / "alias.stl");
  // Sets both link and path, which is what makes a reference name a linked file. The digest is
  // that of the existing blob, so falling back to the library would show up as a path below
  // Library.
  auto linked = [&](std::string ext, std::string link, std::string path) {
    return lib::ModelRef{sha, std::move(ext), "Part", std::move(link), std::move(path)};
  };
  // The order of the checks shows in the messages: notes.txt does not exist, yet its kind is what
  // is refused, and Sub/../part.stl is refused for its form although Models/part.stl is missing
  // too.
  const std::pair<lib::ModelRef, std::string> cases[] = {
      {linked("stl", "ln-1", "Sub/part.stl"), "Models/Sub/part.stl"},
      {linked("stl", "ln-1", "alias.stl"), "Models/alias.stl"},
      {linked("STL", "ln-1", "Sub/part.stl"), not_in_library},
      {linked("stl", "ln-1", "Sub/gone.stl"), linked_file_gone},
      {linked("stl", "ln-1", "folder.stl"), linked_file_gone},
      {linked("stl", "ln-1", "Sub/../part.stl"), "not a file in the linked folder: Sub/../part.stl"},
      {linked("stl", "ln-1", "notes.txt"), "That is not a model file."},
      {linked("stl", "ln-9", "Sub/part.stl"), "This linked folder has not been located on this computer."},
  };
  for (const auto& [model, expected] : cases) EXPECT_EQ(answer(model), expected) << *model.path;
}

TEST(SaveTargets, ASafeFileNameKeepsWhatEveryFileSystemTakes) {
  // Each letter takes two bytes, 400 in all, so a cut at 120 bytes would keep only 60 letters.
  std::string two_byte_200;
  for (int i = 0; i < 200; ++i) two_byte_200 += "\xC3\xA9";
  // A name is cut to 120 before its end is trimmed: 119 letters and " .b" become 119 letters and a
  // space, and the space then goes. Device names such as con get " model" added, but COM10 and com
  // do not. The literal is split after \x7F because a hex escape would also take the e of "end".
  const struct {
    std::string suggested, ext, expected;
  } cases[] = {
      {" Big::Bracket??.stl ", "stl", "Big Bracket.stl"},
      {"Bracket.STL", "stl", "Bracket.stl"},
      {".stl", "stl", "stl.stl"},
      {"...", "stl", "model.stl"},
      {"", "csv", "model.csv"},
      {"a/b\\c|d\"e<f>g*h", "zip", "a b c d e f g h.zip"},
      {"tab\tand\nnew\xC2\x85line\x7F" "end", "txt", "tab and new line end.txt"},
      {"lpt1", "3mf", "lpt1 model.3mf"},
      {"con", "stl", "con model.stl"},
      {"Nul", "png", "Nul model.png"},
      {"COM10", "stl", "COM10.stl"},
      {"com", "stl", "com.stl"},
      {"Report.csv.csv", "csv", "Report.csv.csv"},
      {std::string(119, 'a') + " .b", "stl", std::string(119, 'a') + ".stl"},
      {std::string(118, 'a') + ". b", "stl", std::string(118, 'a') + ".stl"},
      {two_byte_200, "stl", text::take_chars(two_byte_200, 120) + ".stl"},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::safe_file_name(c.suggested, c.ext), c.expected) << c.suggested;
}

TEST(SaveTargets, AChosenPathGetsItsExtensionUnlessThatNameIsTaken) {
  fs::path folder = fresh_test_folder("save-targets-");
  // Needs report.csv to be absent, so it runs before the loop below creates that file.
  EXPECT_EQ(tools::ensure_extension(folder / "report", "csv"), folder / "report.csv");
  EXPECT_EQ(tools::ensure_extension(folder / "report.CSV", "csv"), folder / "report.CSV");
  EXPECT_EQ(tools::ensure_extension(folder / "report.txt", "csv"), folder / "report.txt.csv");
  EXPECT_EQ(tools::ensure_extension(folder / "shot.png", "PNG"), folder / "shot.png");
  for (const char* taken : {"report.csv", "dangling.csv"}) {
    // The link points to nothing, so a check that follows links would call the name free.
    if (std::string(taken) == "dangling.csv")
      fs::create_symlink(folder / "nowhere", folder / taken);
    else
      write_file(folder / taken);
    // The stem of report.csv is report, and adding csv would lead back to the taken name. The
    // chosen path is then returned as it is, so the save does not land on a file that was not
    // chosen.
    fs::path chosen = folder / fs::path(taken).stem();
    EXPECT_EQ(tools::ensure_extension(chosen, "csv"), chosen) << taken;
  }
  fs::remove_all(folder);
}

}  // namespace
