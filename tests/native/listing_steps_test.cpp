/*
 * Checks the small steps that turn folder contents and tool output into usable values: reading ini
 * files, finding AppImages, making zip names unique, taking sizes from an archive listing and
 * picking the line that explains a tool's failure. The first two work on scratch folders and give
 * an empty list for a missing one. The rest are table tests on plain strings, where each row pairs
 * an input with its expected answer.
 */
#include "tools/listing_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "scratch_folder.h"
#include "slicing/ini_files.h"

namespace fs = std::filesystem;

namespace {

// Does not create parent folders, so the folder must exist before the call.
void write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The name .ini is skipped although it ends in the right letters, and d.ini because its bytes are
// not valid UTF-8. A skipped entry does not stop the others from being read.
TEST(ListingSteps, IniFilesAreReadInAnyCaseSkippingFoldersAndInvalidText) {
  fs::path folder = fresh_folder("ini");
  write(folder / "a.INI", "[printer:A]\n");
  write(folder / "b.ini", "[print:B]\n");
  fs::create_directory(folder / "c.ini");
  write(folder / "d.ini", "\xff\xfe");
  write(folder / ".ini", "hidden");
  write(folder / "e.ini.bak", "backup");
  write(folder / "f.in", "short");
  auto texts = slicing::read_ini_files(folder);
  // Directory listings come in no fixed order, so the texts are sorted before they are compared.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"[print:B]\n", "[printer:A]\n"}));
  EXPECT_TRUE(slicing::read_ini_files(folder / "missing").empty());
  fs::remove_all(folder);
}

// The prefix must stand at the start, so "My-UltiMaker-Cura.AppImage" is left out, and a name that
// goes on after .AppImage, such as .zsync, does not match.
TEST(ListingSteps, AppImagesAreNamesEndingInAppImageThatBeginWithAPrefixInAnyCase) {
  fs::path folder = fresh_folder("appimages");
  for (const char* name : {"UltiMaker-Cura-5.7.1-linux-X64.AppImage", "ultimaker_cura.APPIMAGE",
                           "Ultimaker-Cura-5.8.0.AppImage.zsync", "Cura-5.8.0.AppImage",
                           "My-UltiMaker-Cura.AppImage", "OrcaSlicer_Linux_V2.1.AppImage"})
    write(folder / name, "");
  // The folder is expected in the result: the match goes by name and does not ask for a regular
  // file.
  fs::create_directory(folder / "UltiMaker-Cura-folder.AppImage");
  const std::string_view prefixes[] = {"ultimaker-cura", "ultimaker_cura"};
  std::vector<std::string> names;
  for (const auto& path : tools::find_appimages(folder, prefixes)) names.push_back(path.filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"UltiMaker-Cura-5.7.1-linux-X64.AppImage",
                                             "UltiMaker-Cura-folder.AppImage", "ultimaker_cura.APPIMAGE"}));
  EXPECT_TRUE(tools::find_appimages(folder / "missing", prefixes).empty());
  fs::remove_all(folder);
}

TEST(ListingSteps, ZipNamesAreMadeUniqueWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> names, unique;
  };
  const Case cases[] = {
      {{"Part.stl", "part.STL", "Part.stl", "Part (2).stl"},
       {"Part.stl", "part (2).STL", "Part (3).stl", "Part (2) (2).stl"}},
      {{".gitignore", ".gitignore"}, {".gitignore", ".gitignore (2)"}},
      {{"a.b.stl", "A.B.STL"}, {"a.b.stl", "A.B (2).STL"}},
      {{"README", "readme", "Readme"}, {"README", "readme (2)", "Readme (3)"}},
      {{"Ärger.stl", "ärger.stl"}, {"Ärger.stl", "ärger (2).stl"}},  // Unicode lower-casing
      {{}, {}},
  };
  for (const auto& c : cases) {
    // Starts empty for each case, so names from one case cannot make another's look taken.
    std::set<std::string> used;
    EXPECT_EQ(tools::unique_zip_names(c.names, used), c.unique);
  }
}

// In the sample entry the mode, 0, user and group are fields one to four, so the size is the
// fifth. A leading plus is accepted, and so is the largest 64-bit value, but one more overflows. A
// single bad line gives nullopt for the whole list, whereas no lines at all give an empty list.
TEST(ListingSteps, ListingSizesTakeTheFifthFieldOrVoidTheList) {
  using Sizes = std::optional<std::vector<std::uint64_t>>;
  struct Case {
    std::vector<std::string> lines;
    Sizes sizes;
  };
  const std::string entry = "-rw-r--r--  0 user group ";
  const Case cases[] = {
      {{entry + "12 Jan  1 2024 a.stl", entry + "+12 Jan 1 2024 b.stl"},
       std::vector<std::uint64_t>{12, 12}},
      {{entry + "18446744073709551615 x"}, std::vector<std::uint64_t>{18446744073709551615ull}},
      {{entry + "18446744073709551616 x"}, std::nullopt},
      {{entry + "12 a", entry + "-5 b"}, std::nullopt},
      {{entry + "+ a"}, std::nullopt},
      {{entry + "1x a"}, std::nullopt},
      {{"a b c d"}, std::nullopt},
      {{"a\tb\u00a0c\u3000d\u2028 7 rest"}, std::vector<std::uint64_t>{7}},  // Unicode white space
      {{"  a   b  c d  9"}, std::vector<std::uint64_t>{9}},
      {{}, std::vector<std::uint64_t>{}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tools::listing_sizes(c.lines), c.sizes) << (c.lines.empty() ? "" : c.lines[0]);
}

// The closing line is passed over even when it is repeated or padded, and the result is trimmed. A
// trailing ": Success" is cut off, but "Success" elsewhere in the line stays. The search does not
// go back past a blank last line: "x\n  \n" gives an empty text, not "x".
TEST(ListingSteps, ToolErrorLineIsTheCauseBeforeBsdtarsClosingLine) {
  const std::string delayed = "bsdtar: Error exit delayed from previous errors.";
  struct Case {
    std::string error_output;
    std::string line;
  } cases[] = {
      {"bsdtar: a.stl: Decompression failed\n" + delayed + "\n", "bsdtar: a.stl: Decompression failed"},
      {"x: Cannot extract through symlink\r\n  " + delayed + "  \r\n", "x: Cannot extract through symlink"},
      {"M/d/c.stl: Cannot extract through symlink M/d/c.stl: Success\n" + delayed + "\n",
       "M/d/c.stl: Cannot extract through symlink M/d/c.stl"},
      {"Success.stl: Damaged: Success story\n", "Success.stl: Damaged: Success story"},
      {"first\n  broken member  \n", "broken member"},
      {"cause\n" + delayed + "\n" + delayed, "cause"},
      {delayed + "\n", ""},
      {"x\n  \n", ""},
      {"x\n\n", ""},
      {"", ""},
      {"no line break", "no line break"},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::tool_error_line(c.error_output), c.line) << c.error_output;
}

}  // namespace

