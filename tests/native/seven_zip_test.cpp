/*
 * Tests tools::list_7z_rar, which checks a 7z or RAR pack, unpacks it with an outside tool and
 * lists the models found. Some tests pack real archives with bsdtar; others put a shell script in
 * the tool's place, to choose what it prints for sizes (-tvf), names (-tf) and unpacking (-xf) and
 * to see which of these ran. A pack that is refused for its names must not reach the unpacking
 * run. Each test works in a folder of its own, with sources in "in" and results in "out".
 */
#include "tools/seven_zip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "scratch_folder.h"

#include "edition.h"

namespace {

namespace fs = std::filesystem;

class SevenZipPacks : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fresh_test_folder("seven-zip-test-");
    fs::create_directories(folder / "in");
  }
  void TearDown() override {
    // Some tests leave folders without any rights, which remove_all could not enter.
    std::system(("chmod -R u+rwx '" + folder.string() + "'").c_str());
    fs::remove_all(folder);
  }

  void put(const std::string& path, const std::string& data = "x") {
    fs::create_directories((folder / "in" / path).parent_path());
    std::ofstream(folder / "in" / path) << data;
  }

  // Packs the given members of "in" with bsdtar in the given format.
  fs::path pack(const std::string& name, const std::string& members, const std::string& format = "7zip",
                const std::string& options = "") {
    // Packing from inside "in" stores the members under relative names.
    std::string command = "cd '" + (folder / "in").string() + "' && bsdtar " + options + " --format " + format +
                          " -cf '" + (folder / name).string() + "' " + members;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder / name;
  }

  // A stand-in archive tool: answers -tvf, -tf and -xf from the given scripts, and notes each run.
  fs::path fake_tool(const std::string& sized, const std::string& names = "printf 'a.stl\\n'",
                     const std::string& unpack = "printf x > \"$4/a.stl\"") {
    fs::path tool = folder / "tool";
    // The run is noted before the case, so one that fails is noted too. For -xf the script takes
    // its fourth argument as the folder to unpack into.
    std::ofstream(tool) << "#!/bin/sh\necho \"$1\" >> '" << (folder / "runs").string() << "'\ncase \"$1\" in\n"
                        << "-tvf) " << sized << ";;\n-tf) " << names << ";;\n-xf) " << unpack << ";;\nesac\n";
    fs::permissions(tool, fs::perms::owner_all);
    return tool;
  }

  // The scripts never read the pack, so its content is free, but it has to exist because its size
  // is looked at.
  fs::path fake_pack(const std::string& name) {
    std::ofstream(folder / name) << "pack";
    return folder / name;
  }

  std::string runs() {
    std::ifstream in(folder / "runs");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Gives an empty listing after a failure, so the caller's checks fail instead of reading a
  // missing value.
  tools::ArchiveListing listed(const fs::path& pack_path, const fs::path& tool = tools::tar_exe()) {
    auto listing = tools::list_7z_rar(pack_path, folder / "out", tool);
    EXPECT_TRUE(listing) << listing.error();
    return listing ? *listing : tools::ArchiveListing{};
  }

  std::string refusal(const fs::path& pack_path, const fs::path& tool = tools::tar_exe()) {
    auto listing = tools::list_7z_rar(pack_path, folder / "out", tool);
    return listing ? "listed" : listing.error();
  }

  fs::path folder;
};

// Keeps the listing's order, so comparing the lines also checks the sorting.
std::vector<std::string> summary(const tools::ArchiveListing& listing) {
  std::vector<std::string> lines;
  for (const auto& model : listing.models) lines.push_back(model.folder + " | " + model.name);
  return lines;
}

TEST_F(SevenZipPacks, UnpacksAndListsTheModelsSorted) {
  put("Models/sub/b.obj");
  put("Models/a.stl", "aaa");
  put("notes.txt");
  put("Models/Ünïcode.stl");
  auto listing = listed(pack("Models.7z", "notes.txt Models/sub/b.obj Models/a.stl Models/Ünïcode.stl"));
  EXPECT_EQ(summary(listing), (std::vector<std::string>{"Models | a.stl", "Models | Ünïcode.stl", "Models/sub | b.obj"}));
  // notes.txt is not a model; it is counted here and not listed.
  EXPECT_EQ(listing.skipped, 1u);
  ASSERT_FALSE(listing.models.empty());
  // Indexes follow the sorted order: a.stl gets 0 although it was packed third.
  EXPECT_EQ(listing.models[0].index, 0u);
  EXPECT_EQ(listing.models[0].unpacked_file, fs::canonical(folder / "out" / ".unpack" / "Models" / "a.stl"));
  // The path of the unpacked file stays out of the JSON.
  EXPECT_EQ(json(listing.models[0]), json::parse(R"({"index":0,"name":"a.stl","folder":"Models"})"));
}

TEST_F(SevenZipPacks, SkipsLinksAndHardLinkedFiles) {
  put("Models/a.stl");
  fs::create_symlink("a.stl", folder / "in" / "Models" / "link.stl");
  auto listing = listed(pack("links.7z", "Models"));
  // The pack's name is put on top as a folder, giving links/Models. Where the member's top folder
  // already has that name, as in Models.7z and m.7z, it is not repeated.
  EXPECT_EQ(summary(listing), std::vector<std::string>{"links/Models | a.stl"});
  EXPECT_EQ(listing.skipped, 1u);

  // A tar read through the same tool, with one file under two names.
  put("h/one.stl");
  fs::create_hard_link(folder / "in" / "h" / "one.stl", folder / "in" / "h" / "two.stl");
  auto hard = tools::list_7z_rar(pack("hard.7z", "h", "ustar"), folder / "out2", tools::tar_exe());
  ASSERT_TRUE(hard) << hard.error();
  EXPECT_EQ(summary(*hard), std::vector<std::string>{});
  // Both names count as skipped, not just the second: once unpacked they are two links to one
  // file.
  EXPECT_EQ(hard->skipped, 2u);
}

TEST_F(SevenZipPacks, MakesMembersReadableToTheirOwner) {
  put("m/locked.stl");
  put("m/inner/deep.stl");
  fs::permissions(folder / "in" / "m" / "locked.stl", fs::perms::none);
  fs::permissions(folder / "in" / "m" / "inner", fs::perms::owner_exec | fs::perms::owner_write);
  auto listing = listed(pack("m.7z", "m"));
  EXPECT_EQ(summary(listing), (std::vector<std::string>{"m | locked.stl", "m/inner | deep.stl"}));
  for (const auto& model : listing.models) {
    struct stat info{};
    ASSERT_EQ(::stat(model.unpacked_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IRUSR, S_IRUSR) << model.unpacked_file;
    // The mask leaves out the execute bit, so a file may have it or not, but must have both read
    // and write.
    EXPECT_EQ(info.st_mode & S_IRWXU & ~S_IXUSR, S_IRUSR | S_IWUSR) << model.unpacked_file;
  }
  struct stat inner{};
  ASSERT_EQ(::stat((folder / "out" / ".unpack" / "m" / "inner").c_str(), &inner), 0);
  // A folder needs all three rights for its owner to list it, enter it and delete from it.
  EXPECT_EQ(inner.st_mode & S_IRWXU, S_IRWXU);
}

TEST_F(SevenZipPacks, RefusesNamesOutsideThePackBeforeWritingAnything) {
  put("evil.stl");
  // With -P bsdtar keeps the "../" name as given.
  auto evil = pack("evil.7z", "../in/evil.stl", "7zip", "-P");
  EXPECT_EQ(refusal(evil), "This 7z file holds names that point outside its own folder, so Corvantile does not unpack it.");
  // The names are checked before even the output folder is made.
  EXPECT_FALSE(fs::exists(folder / "out"));

  struct Case {
    std::string line;
    bool refused;
  };
  // Only a whole part that is ".." leads outside, so "a..b.stl" and "..x" pass. Backslashes part
  // names as slashes do, and a drive prefix such as "C:" is refused. The shell's %s prints the
  // doubled backslashes unchanged.
  std::vector<Case> cases = {{"../evil.stl", true}, {"sub\\\\..\\\\..\\\\x.stl", true}, {"/abs.stl", true},
                             {"C:x.stl", true},     {"a..b.stl", false},             {"ok/..x/y.stl", false}};
  for (const auto& c : cases) {
    // Clears the notes of the previous case, so that -xf below can only come from this one.
    fs::remove(folder / "runs");
    auto tool = fake_tool("printf -- '-rw 0 0 0 1 x\\n'", "printf '%s\\r\\n' '" + c.line + "'");
    EXPECT_EQ(refusal(fake_pack("p.7z"), tool) != "listed", c.refused) << c.line;
    EXPECT_EQ(runs().find("-xf") != std::string::npos, !c.refused) << c.line;
  }
}

TEST_F(SevenZipPacks, ChecksSizesAgainstSixteenGiBAfterTheNames) {
  // The fifth field is the size, and a leading plus is accepted. Twice 8589934592 is 17179869184,
  // exactly 16 GiB, which is still allowed; the later listings are one byte over.
  auto exact = fake_tool("printf -- '-rw 0 0 0 8589934592 a\\n-rw 0 0 0 +8589934592 b\\n'");
  EXPECT_EQ(listed(fake_pack("p.7z"), exact).models.size(), 1u);
  // Breaks both rules at once: the message about names shows that they are judged before the
  // sizes.
  auto over = fake_tool("printf -- '-rw 0 0 0 8589934592 a\\n-rw 0 0 0 8589934593 b\\n'", "printf '../x\\n'");
  EXPECT_EQ(refusal(fake_pack("p.7z"), over),
            "This 7z file holds names that point outside its own folder, so Corvantile does not unpack it.");
  over = fake_tool("printf -- '-rw 0 0 0 8589934592 a\\n-rw 0 0 0 8589934593 b\\n'");
  EXPECT_EQ(refusal(fake_pack("p.7z"), over),
            "This 7z file would unpack to more than 16 GB. Unpack it by hand and drop the folder on the window instead.");
}

TEST_F(SevenZipPacks, NamesTheKindInTheCannotOpenMessage) {
  auto failing = fake_tool("exit 1");
  // The kind comes from the file's ending in any case, and is written "7z" or "RAR" whichever way
  // the ending was.
  for (auto [name, kind] : std::vector<std::pair<std::string, std::string>>{{"a.7z", "7z"}, {"a.7Z", "7z"}, {"a.rar", "RAR"}, {"a.Rar", "RAR"}})
    EXPECT_EQ(refusal(fake_pack(name), failing), edition::archive_tool_cannot_open(kind)) << name;
  // Output without a readable size line, and a tool that cannot be started, give the same message
  // as a failing tool.
  EXPECT_EQ(refusal(fake_pack("a.7z"), fake_tool("printf 'not a listing\\n'")), edition::archive_tool_cannot_open("7z"));
  EXPECT_EQ(refusal(fake_pack("a.7z"), folder / "no-such-tool"), edition::archive_tool_cannot_open("7z"));
}

TEST_F(SevenZipPacks, RefusesListingsTooLongToOpen) {
  // One line over the limit. The 100000 lines below are accepted and still give one model, as the
  // fake unpacking writes only a.stl.
  std::string too_many = "seq 100001 | sed 's/^/-rw 0 0 0 1 /'";
  EXPECT_EQ(refusal(fake_pack("a.7z"), fake_tool(too_many)), "This 7z file holds more files than Corvantile opens at once.");
  EXPECT_EQ(listed(fake_pack("a.7z"), fake_tool("seq 100000 | sed 's/^/-rw 0 0 0 1 /'")).models.size(), 1u);
  // The tool is cut off at 32 MiB and then fails on its closed pipe.
  std::string endless = "yes 'rw 0 0 0 1 some/long/name/of/a/member.stl'";
  // Being too long outweighs the tool's failing exit, which would otherwise give the cannot-open
  // message.
  EXPECT_EQ(refusal(fake_pack("a.7z"), fake_tool(endless)), "This 7z file holds more files than Corvantile opens at once.");
}

TEST_F(SevenZipPacks, RefusesPacksLargerThanOneGiBWithoutRunningTheTool) {
  auto tool = fake_tool("printf -- '-rw 0 0 0 1 a.stl\\n'");
  fs::path pack_path = fake_pack("big.rar");
  // Exactly 1 GiB is still accepted; one byte more is refused below.
  fs::resize_file(pack_path, 1'073'741'824);
  EXPECT_EQ(listed(pack_path, tool).models.size(), 1u);
  // Forgets the accepted run, so the empty notes below speak of the refused one alone.
  fs::remove(folder / "runs");
  fs::resize_file(pack_path, 1'073'741'825);
  EXPECT_EQ(refusal(pack_path, tool),
            "This RAR file is larger than Corvantile unpacks. Unpack it by hand and drop the folder on the window instead.");
  EXPECT_EQ(runs(), "");
  EXPECT_EQ(refusal(folder / "gone.7z", tool), "The file could not be read.");
}

TEST_F(SevenZipPacks, DeletesWhatAFailedUnpackingWroteAndNamesTheToolsLastLine) {
  // Writes a file and then takes all rights from it and its folder, so the clean-up has to restore
  // rights before it can delete.
  std::string partial = "mkdir -p \"$4/d\"; printf x > \"$4/d/a.stl\"; chmod 000 \"$4/d/a.stl\" \"$4/d\"; ";
  auto with_line = fake_tool("printf -- '-rw 0 0 0 1 a.stl\\n'", "printf 'a.stl\\n'", partial + "printf 'first\\n  broken member  \\n' >&2; exit 1");
  // Of the two error lines only the last is used, with the spaces around it trimmed.
  EXPECT_EQ(refusal(fake_pack("a.7z"), with_line), edition::archive_tool_cannot_open("7z") + " (broken member)");
  // The clean-up deletes files and leaves folders standing.
  EXPECT_TRUE(fs::exists(folder / "out" / ".unpack" / "d"));
  EXPECT_FALSE(fs::exists(folder / "out" / ".unpack" / "d" / "a.stl"));

  // A blank last line adds no detail, and the "x" before it is not used in its place.
  auto blank_line = fake_tool("printf -- '-rw 0 0 0 1 a.stl\\n'", "printf 'a.stl\\n'", "printf 'x\\n  \\n' >&2; exit 1");
  EXPECT_EQ(refusal(fake_pack("a.7z"), blank_line), edition::archive_tool_cannot_open("7z"));
}

}  // namespace
