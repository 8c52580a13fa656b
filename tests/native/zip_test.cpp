/*
 * Builds small ZIP packs, with the test writer or the zip command, and takes them through listing,
 * opening one member and importing it as a blob. The index ties these steps together: it is the
 * entry's place in the pack, counted from 0 over all entries, including those the listing leaves
 * out. Several packs declare sizes or checksums that do not match their data, to show at which
 * step each is refused. Each test works in its own scratch folder, which is removed afterwards.
 */
#include "tools/zip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "scratch_folder.h"

#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;

// Expected both for an encrypted member and for an index past the end of the pack.
constexpr const char* unreadable_member =
    "This file inside the ZIP could not be read. It may be password-protected or packed in a way Corvantile does "
    "not open.";
// Expected both when a member declares too much and when its data runs past what it declares.
constexpr const char* member_too_large = "This file is larger than Corvantile unpacks from a ZIP.";

class ZipPacks : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fresh_test_folder("zip-test-");
  }
  void TearDown() override { fs::remove_all(folder); }

  // Entries are written in the given order, so an entry's position in the list is the index the
  // tests pass on.
  fs::path pack(const std::string& name, const std::vector<test_zip::Entry>& entries) {
    fs::path path = folder / name;
    test_zip::write(path, entries);
    return path;
  }

  // Everything the member's reader gives, or its error text.
  static std::string read_all(tools::ZipMemberReader& reader) {
    std::string data;
    // Four bytes force several reads even for short members: the ten bytes of "solid part" take at
    // least three, so the reader must keep its place between calls.
    std::vector<std::uint8_t> buffer(4);
    for (;;) {
      auto got = reader.read(buffer);
      // A failure discards the data gathered so far, so a test sees either the whole member or the
      // error. A read of zero bytes is the regular end.
      if (!got) return "error: " + got.error();
      if (*got == 0) return data;
      data.append(buffer.begin(), buffer.begin() + static_cast<long>(*got));
    }
  }

  fs::path folder;
};

// Gives one line per model, such as "2 Models/parts | b.3mf": index, folder, then name.
std::vector<std::string> summary(const tools::ArchiveListing& listing) {
  std::vector<std::string> lines;
  for (const auto& model : listing.models)
    lines.push_back(std::to_string(model.index) + " " + model.folder + " | " + model.name);
  return lines;
}

// The place of a field of the only member in its local header and in the central directory.
struct MemberField {
  // The local offset counts from the start of the file, which works because the only member's
  // header is at byte 0. The central one counts from the signature of the directory entry.
  std::size_t local;
  std::size_t central;
};
constexpr MemberField crc_field{14, 16};
constexpr MemberField declared_size_field{22, 24};

// Rewrites a 4-byte field of the pack's only member in both of its headers.
void patch_member_field(const fs::path& path, MemberField field, std::uint32_t value) {
  std::string bytes;
  {
    // The inner block closes the file before it is opened again for writing.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto put = [&](std::size_t at) {
    // ZIP numbers are little-endian, so the lowest byte goes first: 0xDEADBEEF is stored as EF BE
    // AD DE.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(field.local);
  // Takes the first match of the directory signature, so the member's data must not contain these
  // four bytes.
  put(bytes.find("PK\x01\x02") + field.central);
  std::ofstream(path, std::ios::binary) << bytes;
}

// Models are put under a folder named after the pack, and a top folder of exactly that name is not
// doubled. The comparison heeds case, so models/d.stl lands in Models/models. A backslash
// separates folders like a slash.
TEST_F(ZipPacks, ListsModelMembersWithTheirFoldersAndCountsWhatItLeavesOut) {
  auto path = pack("Models.zip", {
                                     {"Models/"},
                                     {"Models/a.stl", "a"},
                                     {"Models/parts/b.3mf", "b"},
                                     {"other/c.obj", "c"},
                                     {"models/d.stl", "d"},
                                     {"__MACOSX/._a.stl", "x"},
                                     {".hidden/x.stl", "x"},
                                     {"readme.txt", "x"},
                                     {"../x.stl", "x"},
                                     {"e.stl", "x", std::nullopt, true},
                                     {"link.stl", "a.stl", std::nullopt, false, 0120777},
                                     {"back\\slash.STL", "x"},
                                 });
  auto listing = tools::list_zip(path);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(summary(*listing), (std::vector<std::string>{"1 Models | a.stl", "2 Models/parts | b.3mf",
                                                         "3 Models/other | c.obj", "4 Models/models | d.stl",
                                                         "11 Models/back | slash.STL"}));
  // These are the __MACOSX, hidden, text, parent-path, encrypted and symbolic link entries. The
  // folder entry Models/ takes index 0 but is not counted as skipped.
  EXPECT_EQ(listing->skipped, 6u);
  EXPECT_EQ(json(*listing)["models"][0], json::parse(R"({"index":1,"name":"a.stl","folder":"Models"})"));
}

TEST_F(ZipPacks, NamesPacksAndRefusesWhatIsNotAZip) {
  struct Case {
    std::string file;
    std::string answer;
  };
  // The ending is accepted in any case, as pack.ZIP shows, and must come last. A name of blanks
  // before it falls back to "Archive", whereas a bare ".zip" has no ending at all and is refused.
  std::vector<Case> cases = {
      {"  .zip", "Archive"},
      {"pack.ZIP", "pack"},
      {"old.cvbackup", "old"},
      {".zip", "That is not a ZIP file."},
      {"pack.zip.txt", "That is not a ZIP file."},
      {"pack.7z", "That is not a ZIP file."},
  };
  for (const auto& c : cases) {
    auto listing = tools::list_zip(pack(c.file, {{"a.stl", "a"}}));
    // Folds both outcomes into one text: the folder of the first model, or the error.
    EXPECT_EQ(listing ? listing->models.at(0).folder : listing.error(), c.answer) << c.file;
  }
  std::ofstream(folder / "broken.zip") << "not a zip at all";
  EXPECT_EQ(tools::list_zip(folder / "broken.zip").error(),
            "This ZIP file could not be read. It may be damaged or still downloading.");
  EXPECT_EQ(tools::list_zip(folder / "gone.zip").error(), "No such file or directory (os error 2)");
}

// A pipe named like a pack is refused at once: the listing neither waits for a writer nor reads
// what one sends.
TEST_F(ZipPacks, RefusesAPipeNamedLikeAPack) {
  fs::path pipe = folder / "pipe.zip";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for writing blocks until a reader opens it, so this needs its own thread.
  std::thread writer([&] {
    int descriptor = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor >= 0) ::close(descriptor);
  });
  auto listing = tools::list_zip(pipe);
  // Lets the writer go, whether or not the listing opened the pipe.
  int release = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // The reading end must stay open until the writer has finished. Closed earlier, it could leave a
  // writer that had not yet reached its open waiting for good.
  writer.join();
  if (release >= 0) ::close(release);
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error(), "This is not an ordinary file, so Corvantile does not read it.");
}

// The limit counts entries, not models: all of these are text files and repeat one name, yet each
// counts. Exactly 100,000 pass and one more is refused.
TEST_F(ZipPacks, OpensAtMostOneHundredThousandEntries) {
  std::vector<test_zip::Entry> entries(100'000, test_zip::Entry{"n.txt"});
  auto listing = tools::list_zip(pack("many.zip", entries));
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->skipped, 100'000u);
  entries.push_back({"a.stl"});
  EXPECT_EQ(tools::list_zip(pack("more.zip", entries)).error(),
            "This ZIP holds more files than Corvantile opens at once. Unzip it and drop the folder on the window "
            "instead.");
}

TEST_F(ZipPacks, RefusesPacksThatWouldUnpackToMoreThanSixteenGiB) {
  // This is 8 GiB, so two such members declare exactly 16 GiB, which is still accepted; the
  // one-byte member in the next pack tips the sum over.
  constexpr std::uint64_t half = 8'589'934'592;
  constexpr const char* too_big =
      "This ZIP would unpack to more than 16 GB. Unzip it and drop the folder on the window instead.";
  // The third value of an entry is its declared size. The data is empty, so the packs stay tiny
  // while they claim gigabytes.
  auto exact = tools::list_zip(pack("exact.zip", {{"a.stl", "", half}, {"b.stl", "", half}}));
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->models.size(), 2u);
  EXPECT_EQ(tools::list_zip(pack("over.zip", {{"a.stl", "", half}, {"b.stl", "", half}, {"c.stl", "", 1}})).error(),
            too_big);
  // In 64 bits 1 + UINT64_MAX wraps to 0, so a plain sum would let this pack through.
  EXPECT_EQ(tools::list_zip(pack("wrap.zip", {{"a.stl", "", 1}, {"b.stl", "", UINT64_MAX}})).error(), too_big);
}

TEST_F(ZipPacks, DecodesOldDosNames) {
  // The name holds single DOS bytes, not UTF-8: 0x82, 0x8e and 0x94 must come out as é, Ä and ö,
  // in the folder as well as the name, and the same way in the listing and when opened.
  auto path = pack("dos.zip", {{"caf\x82/\x8e\x94.stl", "x"}});
  auto listing = tools::list_zip(path);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(summary(*listing), std::vector<std::string>{"0 dos/café | Äö.stl"});
  auto member = tools::open_zip_member(path, 0);
  ASSERT_TRUE(member) << member.error();
  EXPECT_EQ(member->name, "Äö.stl");
}

TEST_F(ZipPacks, ReadsAMemberOutOfThePack) {
  auto path = pack("p.zip", {{"readme.txt", "r"}, {"sub/Part.STL", "solid part"}});
  auto member = tools::open_zip_member(path, 1);
  ASSERT_TRUE(member) << member.error();
  EXPECT_EQ(member->name, "Part.STL");
  // The extension is put in lower case while the name keeps its own spelling; the folder is left
  // out of both.
  EXPECT_EQ(member->extension, "stl");
  EXPECT_EQ(read_all(member->reader), "solid part");
}

// Opening applies its own checks, because an index need not come from a listing. The large member
// declares one byte more than 16 GiB.
TEST_F(ZipPacks, RefusesMembersItDoesNotUnpack) {
  struct Case {
    std::string label;
    test_zip::Entry entry;
    std::string answer;
  };
  std::vector<Case> cases = {
      {"not a model", {"readme.txt", "r"}, "This file type is not one Corvantile keeps."},
      {"symbolic link", {"link.stl", "a.stl", std::nullopt, false, 0120777}, "This file type is not one Corvantile keeps."},
      {"encrypted", {"e.stl", "xxxxxxxxxxxxxxxx", std::nullopt, true}, unreadable_member},
      {"declared over 16 GiB", {"big.stl", "", 17'179'869'185}, member_too_large},
  };
  for (const auto& c : cases) {
    auto member = tools::open_zip_member(pack("refused.zip", {c.entry}), 0);
    EXPECT_EQ(member ? "opened" : member.error(), c.answer) << c.label;
  }
  // The pack has indexes 0 to 4, so 7 is past the end and must give an error, not a read out of
  // bounds.
  EXPECT_EQ(tools::open_zip_member(pack("five.zip", std::vector<test_zip::Entry>(5, {"a.stl"})), 7).error(),
            unreadable_member);
}

// Three bytes are declared and ten are stored. Opening succeeds, since the mismatch shows only
// while reading, and the reader must report it instead of quietly cutting the data at three.
TEST_F(ZipPacks, FailsAMemberThatHoldsMoreThanItDeclares) {
  auto member = tools::open_zip_member(pack("lying.zip", {{"a.stl", "0123456789", 3}}), 0);
  ASSERT_TRUE(member) << member.error();
  EXPECT_EQ(read_all(member->reader), std::string("error: ") + member_too_large);
}

TEST_F(ZipPacks, FailsADamagedMemberWithASentence) {
  // The opposite mismatch: 20 bytes are declared and 10 are there. The other pack has the right
  // size but a wrong checksum, which can be judged only once all the data has been read.
  auto short_member = pack("short.zip", {{"a.stl", "0123456789", 20}});
  auto bad_crc = pack("crc.zip", {{"a.stl", "0123456789"}});
  patch_member_field(bad_crc, crc_field, 0xDEADBEEF);
  for (const auto& damaged : {short_member, bad_crc}) {
    auto member = tools::open_zip_member(damaged, 0);
    ASSERT_TRUE(member) << member.error();
    std::string answer = read_all(member->reader);
    // The reason in the brackets differs between the two kinds of damage, so the test compares the
    // sentence around it.
    EXPECT_TRUE(answer.starts_with("error: This file inside the ZIP could not be unpacked ("))
        << answer;
    EXPECT_TRUE(answer.ends_with("). The ZIP may be damaged or still downloading.")) << answer;
  }
}

// A name with a NUL or another control character is never a model's name: the ZIP reader shows a
// NUL as a space, and a line break would reach the model's shown name.
TEST_F(ZipPacks, SkipsAndRefusesMembersWhoseNamesHoldControlCharacters) {
  // The names with a NUL are given with a length, because a string built from a bare literal would
  // end at the NUL. A control character in the folder part also rules a member out, as does 0x7f,
  // while the UTF-8 bytes of é and the long dash are fine.
  struct Case {
    std::string name;
    bool kept;
  } cases[] = {
      {std::string("nul.stl\0.txt", 12), false}, {std::string("a.txt\0.stl", 11), false},
      {"line\nbreak.stl", false},                 {"tab\there.stl", false},
      {"unit\x1fseparator.stl", false},           {"delete\x7f.stl", false},
      {"dir\r/a.stl", false},                     {"with space.stl", true},
      {"caf\xc3\xa9 \xe2\x80\x94 ok.stl", true},
  };
  for (const auto& c : cases) {
    auto path = pack("names.zip", {{"first.stl", "1"}, {c.name, "x"}});
    auto listing = tools::list_zip(path);
    ASSERT_TRUE(listing) << listing.error();
    // first.stl is kept in each round, so the count is 2 or 1, and one bad name does not spoil the
    // rest of the pack.
    EXPECT_EQ(listing->models.size(), c.kept ? 2u : 1u) << c.name;
    EXPECT_EQ(listing->skipped, c.kept ? 0u : 1u) << c.name;
    auto member = tools::open_zip_member(path, 1);
    EXPECT_EQ(member ? member->name : member.error(), c.kept ? c.name : "This file type is not one Corvantile keeps.")
        << c.name;
  }
}

// A deflated member that ends before the size it declares is damaged, never a short model.
TEST_F(ZipPacks, RefusesADeflatedMemberShorterThanItDeclares) {
  fs::create_directories(folder / "in");
  // The stream is a temporary and closes at the end of the statement, so zip finds the complete
  // file. A long run of one letter makes sure that zip deflates it.
  std::ofstream(folder / "in" / "part.stl") << std::string(100'000, 'p');
  ASSERT_EQ(std::system(("cd '" + (folder / "in").string() + "' && zip -q -X ../short.zip part.stl").c_str()), 0);
  // One byte more than the 100,000 it holds, the smallest shortfall there can be.
  patch_member_field(folder / "short.zip", declared_size_field, 100'001);
  auto imported = tools::import_zip_entry({folder, "blobs"}, folder / "short.zip", 0);
  EXPECT_EQ(imported ? "imported" : imported.error(),
            "This file inside the ZIP could not be unpacked (size mismatch). The ZIP may be damaged or still downloading.");
  std::error_code error;
  // A refused import may leave no blobs folder or an empty one, but no file. The error argument
  // keeps the first check from throwing.
  EXPECT_TRUE(!fs::exists(folder / "blobs", error) || fs::is_empty(folder / "blobs"));
}

TEST_F(ZipPacks, ReadsDeflatedAndEncryptedPacksMadeByZip) {
  fs::create_directories(folder / "in");
  std::ofstream(folder / "in" / "plain.stl") << std::string(5000, 'p');
  std::ofstream(folder / "in" / "secret.stl") << "s";
  std::string in = (folder / "in").string();
  // Two runs build one pack because the password applies to a whole run: only secret.stl is
  // encrypted, and plain.stl keeps index 0.
  ASSERT_EQ(std::system(("cd '" + in + "' && zip -q ../made.zip plain.stl && zip -q -P pw ../made.zip secret.stl").c_str()),
            0);
  auto listing = tools::list_zip(folder / "made.zip");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(summary(*listing), std::vector<std::string>{"0 made | plain.stl"});
  EXPECT_EQ(listing->skipped, 1u);
  auto member = tools::open_zip_member(folder / "made.zip", 0);
  ASSERT_TRUE(member) << member.error();
  EXPECT_EQ(read_all(member->reader), std::string(5000, 'p'));
  EXPECT_EQ(tools::open_zip_member(folder / "made.zip", 1).error(), unreadable_member);
}

}  // namespace

namespace {

// A missing folder gives an empty list, so callers need not care whether it was made. The names
// are sorted because a directory is read in no fixed order.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (fs::exists(folder))
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ZipPacks, ImportsAMemberAsABlob) {
  auto path = pack("p.zip", {{"readme.txt", "r"}, {"sub/Part.STL", "solid part"}});
  auto blob = tools::import_zip_entry({folder, "blobs"}, path, 1);
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(json(*blob).dump(),
            R"({"sha256":"1e24faa196b4d4d3663899282b7391db8b682908548f61d75b6537fd0aaf0c3d","ext":"stl","size":10,)"
            R"("originalName":"Part.STL","added":true})");
  // The blob is named by its hash and extension, not by its original name, and nothing else is
  // left beside it.
  EXPECT_EQ(files_in(folder / "blobs"), std::vector<std::string>{blob->sha256 + ".stl"});
  // The same data leads to the same name, so a second import succeeds and reports that nothing was
  // added.
  EXPECT_FALSE(tools::import_zip_entry({folder, "blobs"}, path, 1)->added);
}

// Tries the same lie in two forms, as the declared size has to be enforced for stored and for
// deflated data: 3 bytes declared against 3,000,000, and 1000 against 4,000,000.
TEST_F(ZipPacks, LeavesNothingBehindWhenAMemberLies) {
  fs::create_directories(folder / "in");
  std::ofstream(folder / "in" / "bomb.stl") << std::string(4'000'000, 'b');
  ASSERT_EQ(
      std::system(
          ("cd '" + (folder / "in").string() + "' && zip -q -X ../deflated.zip bomb.stl").c_str()),
      0);
  patch_member_field(folder / "deflated.zip", declared_size_field, 1000);
  for (const auto& lying :
       {pack("stored.zip", {{"a.stl", std::string(3'000'000, 'x'), 3}}), folder / "deflated.zip"}) {
    auto imported = tools::import_zip_entry({folder, "blobs"}, lying, 0);
    EXPECT_EQ(imported ? "imported" : imported.error(), member_too_large) << lying;
    // The error alone is not enough: data written before the excess was noticed must be gone too,
    // including any partial file.
    EXPECT_EQ(files_in(folder / "blobs"), std::vector<std::string>{}) << lying;
  }
}

}  // namespace
