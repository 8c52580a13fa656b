/*
 * Runs the backup writer, the backup opener and the shared-file reader against real files,
 * comparing results and refusal sentences word for word. Every test on the Backups fixture, or on
 * SharedFiles derived from it, works in its own scratch folder, made before the test and removed
 * after it. Archives to be opened mostly come from the test's own ZIP writer, which can declare
 * false sizes or odd modes, while archives made by the tools are checked with libzip directly.
 * Failed writes are also judged by what stays on disk: the old target unchanged and no extra file
 * beside it.
 */
#include "tools/backups.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>

#include "failing_steps.h"
#include "scratch_folder.h"
#include "tools/archive_writer.h"
#include "tools/shared_files.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;

// Expected when the archive opens but its manifest entry can't be used; the next constant is for a
// path that can't be opened as a ZIP at all.
constexpr char unreadable_manifest[] = "The backup's list of models could not be read.";
constexpr char unreadable_backup[] =
    "This backup could not be read. It may be damaged or still downloading.";

// The archive's entries as "name method size" lines, in archive order.
std::vector<std::string> entries_of(const fs::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return {"not a zip"};
  std::vector<std::string> lines;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    // The size is the uncompressed one. Any method other than store is labelled deflated, so this
    // label alone doesn't prove which compression was used.
    lines.push_back(std::string(stat.name) +
                    (stat.comp_method == ZIP_CM_STORE ? " stored " : " deflated ") +
                    std::to_string(stat.size));
  }
  // Closes the archive without writing anything back, so looking at it can't change the file under
  // test.
  zip_discard(archive);
  return lines;
}

// Names in the folder other than those given.
std::vector<std::string> leftovers(const fs::path& folder,
                                   std::initializer_list<std::string> known) {
  // Directory iteration has no fixed order, so compare the result with an empty list, or sort it
  // first if several names are expected.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
  }
  return names;
}

class Backups : public ::testing::Test {
 protected:
  void SetUp() override { folder = fresh_test_folder("backups-test-"); }
  void TearDown() override { fs::remove_all(folder); }

  fs::path file(const std::string& name, const std::string& text) {
    fs::path path = folder / name;
    write_text(path, text);
    return path;
  }

  // Goes through test_zip rather than the writer under test, so a test can build archives with
  // duplicate names, false sizes or a symbolic link.
  fs::path pack(const std::string& name, const std::vector<test_zip::Entry>& entries) {
    fs::path path = folder / name;
    test_zip::write(path, entries);
    return path;
  }

  fs::path folder;
};

TEST_F(Backups, WritesTheManifestFirstThenEachFileInOrderStoringOnlyThreeMfAndBinaryGcode) {
  std::string mesh(100'000, 'a');
  auto stl = file("a.stl", mesh);
  auto three_mf = file("b.3mf", "PK three");
  auto bgcode = file("c.bgcode", "GCDE");
  fs::path target = folder / "out.cvbackup";
  auto written = tools::write_backup(target, R"({"version":2})",
                                     {{"stls/A.STL", stl},
                                      {"stls/B.3MF", three_mf},
                                      {"sidecars/A/c.bgcode", bgcode},
                                      {"stls/é.stl", stl}});
  ASSERT_TRUE(written) << written.error();
  // Sizes are those before compression: {"version":2} is 13 bytes, "PK three" is 8 and "GCDE" is
  // 4. The manifest comes first though it is passed as a separate argument.
  EXPECT_EQ(entries_of(target),
            (std::vector<std::string>{"manifest.json deflated 13", "stls/A.STL deflated 100000",
                                      "stls/B.3MF stored 8", "sidecars/A/c.bgcode stored 4",
                                      "stls/é.stl deflated 100000"}));
  auto opened = tools::open_backup(target);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->manifest, R"({"version":2})");
  // The two STL entries hold 200,000 bytes between them, so a file below 10,000 shows that the
  // data really shrank and not only that the method field says so.
  EXPECT_LT(fs::file_size(target), 10'000u) << "deflated";
  EXPECT_EQ(leftovers(folder, {"a.stl", "b.3mf", "c.bgcode", "out.cvbackup"}),
            std::vector<std::string>{});
}

TEST_F(Backups, AFailedWriteLeavesTheOldTargetAndNoTemporaryFile) {
  auto stl = file("a.stl", std::string(3'000'000, 'x'));
  fs::path target = file("out.zip", "old");
  // All four passes share one target, which works only because each failure must leave it reading
  // "old" for the next pass.
  for (std::string step : {"open", "write", "flush", "rename"}) {
    auto written = tools::write_zip(target, {{"a.stl", stl}}, FailingSteps(step));
    ASSERT_FALSE(written) << step;
    EXPECT_EQ(written.error(), step + " failed");
    EXPECT_EQ(read_text(target), "old") << step;
    EXPECT_EQ(leftovers(folder, {"a.stl", "out.zip"}), std::vector<std::string>{}) << step;
  }
}

TEST_F(Backups, AFileGoneOnTheWayOrATakenNameFailsTheWriteWithItsOwnWords) {
  fs::path target = file("out.zip", "old");
  // The source is missing, so the write fails with the system's own error, number 2 on Linux,
  // rather than a general sentence about backups.
  auto gone = tools::write_zip(target, {{"a.stl", folder / "gone.stl"}});
  EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");
  auto stl = file("a.stl", "solid");
  // The source exists both times; it is the repeated entry name that fails, with libzip's text for
  // a name already in the archive.
  auto twice = tools::write_zip(target, {{"a.stl", stl}, {"a.stl", stl}});
  EXPECT_EQ(twice.error(), "File already exists");
  // Checked once for both failures: nothing restores the target in between, so either write
  // replacing it would show here.
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(leftovers(folder, {"a.stl", "out.zip"}), std::vector<std::string>{});
}

TEST_F(Backups, ListsTheModelFilesOfABackupInArchiveOrder) {
  // Thirteen entries, of which three are to be listed. The others include a parent step, a hidden
  // name, a folder, a wrong extension, an entry with a symbolic link's mode (0120777) and a second
  // manifest. The capitals in the archive's own extension must not matter.
  auto path = pack("Old.CVBACKUP", {{"manifest.json", "{}"},
                                    {"stls/A.stl", "a"},
                                    {"stls/Models/../x.stl", "x"},
                                    {"stls/.hidden.stl", "h"},
                                    {"sidecars/__MACOSX/a.gcode", "g"},
                                    {"stls/readme.txt", "r"},
                                    {"stls/folder/", ""},
                                    {"STLS/a.stl", "a"},
                                    {"stls\\b.stl", "b"},
                                    {"sidecars/A/part.gcode", "g"},
                                    {"stls/link.stl", "A.stl", std::nullopt, false, 0120777},
                                    {"stls/secret.stl", "xxxxxxxxxxxxxxxx", std::nullopt, true},
                                    {"manifest.json", R"({"later":true})"}});
  auto opened = tools::open_backup(path);
  ASSERT_TRUE(opened) << opened.error();
  std::vector<std::string> listed;
  for (const auto& file : opened->files)
    listed.push_back(std::to_string(file.index) + " " + file.name);
  // The number is the entry's position in the archive, with skipped entries counted: stls\b.stl is
  // the ninth entry, so it has index 8. Its backslash comes out as a slash, although
  // is_backup_place refuses the backslash form.
  EXPECT_EQ(listed,
            (std::vector<std::string>{"1 stls/A.stl", "8 stls/b.stl", "9 sidecars/A/part.gcode"}));
  // With two entries named manifest.json, the later one is read.
  EXPECT_EQ(opened->manifest, R"({"later":true})");
}

TEST_F(Backups, RefusesWhatIsNoBackupItReads) {
  auto manifest = test_zip::Entry{"manifest.json", "{}"};
  fs::path pipe = folder / "pipe.cvbackup";
  // Opening a pipe for plain reading blocks until a writer appears, and none does here, so a
  // reader that waited would hang the test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string label;
    fs::path path;
    std::string answer;
  };
  // The third value of an entry is the size it declares. The 7 bytes of {"a":1} declared as 3, and
  // 2 bytes declared as 30, must both fail, and the entry over the limit holds only 2 real bytes,
  // so its refusal rests on the declared size.
  std::vector<Case> cases = {
      {"another extension", pack("a.zip", {manifest}),
       "That is not a Corvantile backup (.cvbackup)."},
      {"not a ZIP", file("b.cvbackup", "not a zip at all"), unreadable_backup},
      {"missing", folder / "gone.cvbackup", unreadable_backup},
      {"a pipe, never waited on", pipe, unreadable_backup},
      {"no manifest", pack("c.cvbackup", {{"stls/a.stl", "a"}}),
       "This file is not a Corvantile backup: it has no manifest.json."},
      {"a manifest over 256 MiB, refused unread",
       pack("d.cvbackup", {{"manifest.json", "{}", tools::manifest_limit + 1}}),
       "The backup's list of models is larger than Corvantile reads."},
      {"a manifest that holds more than it declares",
       pack("e.cvbackup", {{"manifest.json", "{\"a\":1}", 3}}), unreadable_manifest},
      {"a manifest that holds less than it declares",
       pack("f.cvbackup", {{"manifest.json", "{}", 30}}), unreadable_manifest},
      {"a manifest that is not UTF-8", pack("g.cvbackup", {{"manifest.json", "{\"\xff\"}"}}),
       unreadable_manifest},
  };
  auto damaged = pack("h.cvbackup", {manifest});
  std::string bytes = read_text(damaged);
  // The CRC-32 lies 14 bytes into a local header and 16 into a central one. Flipping the same bits
  // in both keeps the headers in agreement, so the mismatch shows only against the data.
  bytes[bytes.find("PK\x03\x04") + 14] ^= 0x55;  // the CRC-32 in both headers
  bytes[bytes.find("PK\x01\x02") + 16] ^= 0x55;
  write_text(damaged, bytes);
  cases.push_back({"a manifest that fails its CRC-32", damaged, unreadable_manifest});
  for (const auto& c : cases) {
    auto opened = tools::open_backup(c.path);
    EXPECT_EQ(opened ? "opened" : opened.error(), c.answer) << c.label;
  }
}

TEST_F(Backups, OpensAtMostOneHundredThousandEntries) {
  // Adding the manifest makes exactly 100,000 entries, which open; one more is refused. The n.txt
  // entries are no model files but still count towards the limit.
  std::vector<test_zip::Entry> entries(99'999, test_zip::Entry{"n.txt"});
  entries.push_back({"manifest.json", "{}"});
  EXPECT_TRUE(tools::open_backup(pack("full.cvbackup", entries)));
  entries.push_back({"stls/a.stl"});
  EXPECT_EQ(tools::open_backup(pack("more.cvbackup", entries)).error(),
            "This backup holds more files than Corvantile opens at once.");
}

TEST(BackupPlaces, TakesOnlyPlacesUnderTheirTwoFolders) {
  struct Case {
    std::string entry;
    bool taken;
  };
  // Places are matched by exact case, and two dots are refused even inside a name. The last case
  // gives its length, 11, because a plain literal would end at the zero byte and test "stls/a"
  // instead.
  const Case cases[] = {
      {"stls/ABC.stl", true},
      {"sidecars/ABC/part.gcode", true},
      {"stl/ABC.stl", false},
      {"Stls/ABC.stl", false},
      {"stls/a..b.stl", false},
      {"stls\\a.stl", false},
      {"sidecars", false},
      {"stls/", false},
      {"stls//a.stl", false},
      {"sidecars/./a.gcode", false},
      {std::string("stls/a\0.stl", 11), false},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::is_backup_place(c.entry), c.taken) << c.entry;
}

// Reuses the scratch folder and its helpers under a suite name of its own.
class SharedFiles : public Backups {};

TEST_F(SharedFiles, ReadsASharedFileWholeAndRefusesWhatItCannotRead) {
  fs::path pipe = folder / "pipe.cvpack";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::path huge = folder / "huge.cvpack";
  {
    // resize_file needs an existing file, so an empty one is made and closed first.
    std::ofstream(huge).close();
    fs::resize_file(huge, tools::shared_file_limit + 1);  // sparse: refused before any byte is read
  }
  struct Case {
    std::string label;
    fs::path path;
    std::string answer;
  };
  // The answer is either the file's whole text or the refusal. 0xC3 starts a two-byte character
  // that the brace can't finish. Zeros are valid UTF-8 and are refused all the same, whereas tabs
  // and line ends come back unchanged.
  const Case cases[] = {
      {"capitals", file("A.CVPACK", "{\"cvpack\":1}"), "{\"cvpack\":1}"},
      {"a preset", file("b.cvpreset", "é"), "é"},
      {"another extension", file("c.json", "{}"),
       "That is not a Corvantile shared file (.cvpack, .cvcollection or .cvpreset)."},
      {"missing", folder / "gone.cvcollection", "The shared file could not be read."},
      {"a pipe", pipe, "The shared file could not be read."},
      {"one byte over 700 MiB", huge, "This shared file is larger than Corvantile opens."},
      {"not UTF-8", file("d.cvpack", "{\xc3}"),
       "The shared file could not be read. It may be damaged or still downloading."},
      {"zeros", file("e.cvpack", std::string(3 << 20, '\0')),
       "The shared file could not be read. It may be damaged or still downloading."},
      {"a control byte in a string", file("f.cvpack", "{\"a\":\"\x1b\"}"),
       "The shared file could not be read. It may be damaged or still downloading."},
      {"tabs and line ends", file("g.cvpack", "{\t\"a\":\r\n1}\n"), "{\t\"a\":\r\n1}\n"},
  };
  for (const auto& c : cases) {
    auto read = tools::read_shared_file(c.path);
    EXPECT_EQ(read ? *read : read.error(), c.answer) << c.label;
  }
}

TEST_F(SharedFiles, ReadsAFileOfExactlySevenHundredMebibytes) {
  fs::path full = folder / "full.cvcollection";
  {
    // White space, as zeros would be refused for what they are.
    std::ofstream out(full, std::ios::binary);
    const std::string piece(1 << 20, ' ');
    // Pieces of 1 MiB hit the limit exactly only while it is a multiple of that; the size check
    // below stops the test otherwise. The stream's block ends before that check, so buffered bytes
    // are on disk by then.
    for (std::uint64_t written = 0; written < tools::shared_file_limit; written += piece.size()) out << piece;
  }
  ASSERT_EQ(fs::file_size(full), tools::shared_file_limit);
  auto read = tools::read_shared_file(full);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), tools::shared_file_limit);
}

}  // namespace
