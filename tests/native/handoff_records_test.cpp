// Hand-off records, the names of exports, and the folders the slicers' settings name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "handoff/export_folders.h"
#include "handoff/names.h"
#include "handoff/records.h"
#include "scoped_variable.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(HandoffNames, ExportNamesStemsAndExtensions) {
  struct Case {
    const char* name;
    bool is_export;
    const char* stem;
    const char* extension;
  };
  // A .3mf is an export only with .gcode before it. The stem loses known extensions one after
  // another, so "a.stl.obj.ply.amf" gives "a", but .bak is not known and stays. A dot at the start
  // never begins an extension: ".gcode.3mf" loses .3mf and stops at ".gcode". Lower case goes
  // beyond ASCII, as "ÄRGER" shows.
  const Case cases[] = {
      {"Benchy.gcode", true, "benchy", "gcode"},
      {"Benchy.GCODE", true, "benchy", "gcode"},
      {"Benchy.bgcode", true, "benchy", "bgcode"},
      {"Benchy.gcode.3mf", true, "benchy", "3mf"},
      {"Benchy.GCODE.3MF", true, "benchy", "3mf"},
      {".gcode.3mf", true, ".gcode", "3mf"},
      {"Benchy.STL", false, "benchy", "stl"},
      {"part.final.stl", false, "part.final", "stl"},
      {"Benchy.3mf", false, "benchy", "3mf"},
      {"Benchy.gcode.bak", false, "benchy.gcode.bak", "bak"},
      {".stl", false, ".stl", ""},
      {".gcode", false, ".gcode", ""},
      {"gcode", false, "gcode", ""},
      {"Benchy.", false, "benchy.", ""},
      {"ÄRGER.Stl", false, "ärger", "stl"},
      {"a.stl.obj.ply.amf", false, "a", "amf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handoff::is_export_name(c.name), c.is_export) << c.name;
    EXPECT_EQ(handoff::model_stem(c.name), c.stem) << c.name;
    EXPECT_EQ(handoff::lower_extension(c.name), c.extension) << c.name;
  }
}

TEST(HandoffNames, AnExportStemIsTheModelsOrContinuesItWithASeparator) {
  // After the model's stem the name must end or go on with an underscore, space, dash or dot. So
  // "benchy2" counts as another model, and "bench" is too short to match.
  const std::pair<const char*, bool> cases[] = {
      {"benchy", true},       {"benchy_pla_0.2mm_1h2m", true}, {"benchy (1)", true}, {"benchy-2", true},
      {"benchy.v2", true},    {"benchy2", false},              {"my benchy", false}, {"bench", false},
  };
  for (const auto& [stem, matches] : cases) EXPECT_EQ(handoff::stem_matches("benchy", stem), matches) << stem;
  // An empty model stem would otherwise be the start of every name.
  EXPECT_FALSE(handoff::stem_matches("", "benchy"));
}

// The attached names are given out of order on purpose. The map sorts them by byte: "A" (0x41),
// "b" (0x62), then "ä", whose first byte in UTF-8 is 0xC3.
handoff::Record benchy_record() {
  return {"a1b2-c3", "Benchy.STL", "OrcaSlicer", 1'700'000'000'000, "/home/u/.cache/x/Opened/0123456789ab",
          {{"ä.gcode", 3}, {"b.gcode", 2}, {"A.gcode", 1'700'000'001'234}}};
}

TEST(HandoffRecords, TheFileIsTwoSpaceJsonInKeyOrderWithAttachedInByteOrderAndNoLastNewline) {
  // The whole text is compared, so a change in key order, indent or final newline fails here.
  EXPECT_EQ(handoff::record_text(benchy_record()),
            "{\n"
            "  \"itemId\": \"a1b2-c3\",\n"
            "  \"modelFileName\": \"Benchy.STL\",\n"
            "  \"slicer\": \"OrcaSlicer\",\n"
            "  \"startedMs\": 1700000000000,\n"
            "  \"folder\": \"/home/u/.cache/x/Opened/0123456789ab\",\n"
            "  \"attached\": {\n"
            "    \"A.gcode\": 1700000001234,\n"
            "    \"b.gcode\": 2,\n"
            "    \"ä.gcode\": 3\n"
            "  }\n"
            "}");
  handoff::Record empty = benchy_record();
  empty.attached.clear();
  EXPECT_TRUE(handoff::record_text(empty).ends_with("\"attached\": {}\n}"));
}

TEST(HandoffRecords, AFileIsARecordWithItsFiveKeysAndAttachedMayBeMissing) {
  // Four of the five required keys; the cases add the folder or leave it out.
  const std::string base = R"("itemId": "i", "modelFileName": "m.stl", "slicer": "s", "startedMs": 5)";
  auto parsed = handoff::parse_record(handoff::record_text(benchy_record()));
  ASSERT_TRUE(parsed);
  // Comparing the texts checks the round trip of every field at once.
  EXPECT_EQ(handoff::record_text(*parsed), handoff::record_text(benchy_record()));
  // A missing or wrongly typed required key, a negative start time, or JSON that is cut short or
  // no object makes the text no record. Unknown keys are passed over.
  const std::pair<std::string, bool> cases[] = {
      {"{" + base + R"(, "folder": "/f"})", true},
      {"{" + base + R"(, "folder": "/f", "attached": {"a.gcode": 1, "b.gcode": "x"}, "other": [1]})", true},
      {"{" + base + "}", false},
      {R"({"itemId": "i", "modelFileName": "m.stl", "slicer": "s", "startedMs": -5, "folder": "/f"})", false},
      {R"({"itemId": "i", "modelFileName": "m.stl", "slicer": "s", "startedMs": "5", "folder": "/f"})", false},
      {R"({"itemId": 7, "modelFileName": "m.stl", "slicer": "s", "startedMs": 5, "folder": "/f"})", false},
      {"{" + base + R"(, "folder": "/f")", false},
      {"[]", false},
  };
  for (const auto& [text, is_record] : cases) {
    auto record = handoff::parse_record(text);
    EXPECT_EQ(record.has_value(), is_record) << text;
  }
  // A bad entry in attached is dropped by itself: "b.gcode" has text for a time and goes, while
  // "a.gcode" stays.
  EXPECT_EQ(handoff::parse_record("{" + base + R"(, "folder": "/f", "attached": {"a.gcode": 1, "b.gcode": "x"}})")->attached,
            (std::map<std::string, std::uint64_t>{{"a.gcode", 1}}));
}

TEST(HandoffRecords, TheFileIsNamedByTheIdsLettersDigitsAndDashes) {
  // Slashes, colons and dots are dropped, so an id cannot lead out of the folder: "../ä" has no
  // character left to keep and gives ".json".
  EXPECT_EQ(handoff::record_path("/h", "x/y:z"), fs::path("/h/xyz.json"));
  EXPECT_EQ(handoff::record_path("/h", "a1b2-c3"), fs::path("/h/a1b2-c3.json"));
  EXPECT_EQ(handoff::record_path("/h", "../ä"), fs::path("/h/.json"));
}

TEST(HandoffRecords, ARecordOfSevenDaysOrMoreExpiresAndOneFromTheFutureStays) {
  const std::uint64_t now = 2'000'000'000'000;
  auto record = [](std::string id, std::uint64_t started) { return handoff::Record{id, "m.stl", "s", started, "/f", {}}; };
  // Seven days are 7 * 24 * 3600 * 1000 = 604,800,000 ms. Record a is exactly that old and
  // expires, while b is 1 ms younger and stays. For c, 5 ms in the future, a plain unsigned now -
  // started would wrap round to a huge age, so a future start must not be treated as old.
  auto [kept, expired] = handoff::partition_expired(
      {record("a", now - 604'800'000), record("b", now - 604'799'999), record("c", now + 5), record("d", 0),
       record("e", now)},
      now);
  auto ids = [](const std::vector<handoff::Record>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.item_id);
    return out;
  };
  // Both lists keep the order in which the records were given.
  EXPECT_EQ(ids(kept), (std::vector<std::string>{"b", "c", "e"}));
  EXPECT_EQ(ids(expired), (std::vector<std::string>{"a", "d"}));
}

TEST(HandoffRecords, ReadingPassesOverWhatIsNoRecord) {
  fs::path folder = fresh_test_folder("handoffs-");
  ASSERT_TRUE(handoff::write_record(folder, benchy_record()));
  // Each of these is skipped without spoiling the rest: JSON that is cut short, a file without the
  // .json ending, text that is not UTF-8, and a folder named like a record.
  write_text(folder / "damaged.json", "{\"itemId\": \"x\"");
  write_text(folder / "notes.txt", "hello");
  write_text(folder / "latin1.json", "{\"itemId\": \"\xe4\"}");
  fs::create_directory(folder / "sub.json");
  auto records = handoff::read_records(folder);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].item_id, "a1b2-c3");
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(handoff::read_records(folder / "missing").empty());
  fs::remove_all(folder);
}

// A record is replaced whole by a rename, never rewritten in place, so a cut write cannot lose
// what it had taken.
TEST(HandoffRecords, AWriteReplacesTheFileByARenameAndLeavesNoTemporaryFile) {
  // Neither of the two inner folders exists yet, so the first write has to make them.
  fs::path folder = fresh_test_folder("handoffs-") / "made" / "Handoffs";
  ASSERT_TRUE(handoff::write_record(folder, benchy_record()));
  fs::path file = folder / "a1b2-c3.json";
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  handoff::Record changed = benchy_record();
  changed.attached["c.gcode"] = 9;
  ASSERT_TRUE(handoff::write_record(folder, changed));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // A rewrite in place would keep the inode. The new file was made while the old one still
  // existed, so a rename must bring a different number.
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(read_text(file), handoff::record_text(changed));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"a1b2-c3.json"});
  // Goes two levels up, from Handoffs past "made", to remove the scratch folder itself.
  fs::remove_all(folder.parent_path().parent_path());
}

// Tests what begin leaves on disk for a model that is opened in a slicer. The tests look for the
// record file under handoffs_, or for its absence.
class HandoffBegin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_test_folder("begin-");
    data_.emplace("XDG_DATA_HOME", (root_ / "data").c_str());
    // Spelled out here instead of asked for, so the place of the records is checked too. paths_ is
    // built before SetUp sets the variable, so the variable has to be read when a folder is
    // wanted, not when paths_ is constructed.
    handoffs_ = root_ / "data" / "test.corvantile" / "Handoffs";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_, handoffs_;
  shell::Paths paths_{"test.corvantile"};
  std::optional<ScopedVariable> data_;
};

TEST_F(HandoffBegin, FollowsModelKindsOnlyAndNeedsAnItem) {
  // Not every model kind is followed: .ply is not, and neither are files that are already sliced,
  // including .gcode.3mf. The extension's case does not matter.
  const std::pair<const char*, bool> cases[] = {
      {"Benchy.STL", true},  {"a.3mf", true},     {"a.obj", true},          {"a.amf", true},
      {"a.stp", true},       {"a.STEP", true},    {"a.ply", false},         {"part.gcode.3mf", false},
      {"a.BGCODE", false},   {"a.gcode", false},  {"noextension", false},
  };
  for (const auto& [name, registered] : cases) {
    // None of these model files exists, so begin goes by the path alone.
    handoff::begin(paths_, "item-1", root_ / "Opened" / name, "OrcaSlicer", 42);
    EXPECT_EQ(fs::exists(handoffs_ / "item-1.json"), registered) << name;
    // Removed after each round, or the record of one name would make the next name look
    // registered.
    fs::remove_all(handoffs_);
  }
  handoff::begin(paths_, "", root_ / "a.stl", "OrcaSlicer", 42);
  // Without an item id not even the folder is made.
  EXPECT_FALSE(fs::exists(handoffs_));
}

TEST_F(HandoffBegin, WritesTheRecordCarryingOverWhatTheEarlierOneTook) {
  // Differs from the new hand-off in everything but the id, so the comparison below shows that
  // attached alone is carried over. Losing it would let exports already taken be offered again.
  handoff::Record earlier{"a1b2-c3", "Old.stl", "PrusaSlicer", 1, "/old", {{"Benchy.gcode", 77}}};
  ASSERT_TRUE(handoff::write_record(handoffs_, earlier));
  handoff::begin(paths_, "a1b2-c3", root_ / "Opened/0123/Benchy.STL", "OrcaSlicer", 1'234);
  EXPECT_EQ(read_text(handoffs_ / "a1b2-c3.json"),
            handoff::record_text({"a1b2-c3", "Benchy.STL", "OrcaSlicer", 1'234, (root_ / "Opened/0123").native(),
                                  {{"Benchy.gcode", 77}}}));
  // A damaged earlier record starts the map afresh.
  write_text(handoffs_ / "a1b2-c3.json", "{");
  // The damaged file does not stop the hand-off; it is replaced by a good record with nothing
  // attached.
  handoff::begin(paths_, "a1b2-c3", root_ / "Benchy.STL", "OrcaSlicer", 5);
  EXPECT_TRUE(handoff::read_record(handoffs_ / "a1b2-c3.json")->attached.empty());
}

// A folder whose name is not text would be stored lossy and watched in vain.
TEST_F(HandoffBegin, RegistersNothingForAFolderWhoseNameIsNotText) {
  handoff::begin(paths_, "item-1", root_ / "cache\xff" / "Benchy.stl", "OrcaSlicer", 42);
  EXPECT_FALSE(fs::exists(handoffs_ / "item-1.json"));
  // The model's file name may be lossy: the bad byte is stored as U+FFFD and the record is still
  // written, unlike for the folder above.
  handoff::begin(paths_, "item-1", root_ / "cache" / "Bench\xff.stl", "OrcaSlicer", 42);
  EXPECT_EQ(handoff::read_record(handoffs_ / "item-1.json")->model_file_name, "Bench\xef\xbf\xbd.stl");
}

TEST(HandoffExportFolders, PrusaSlicerNamesItsLastOutputPathBeforeTheFirstSection) {
  // Keys count up to the first section header. The last of two equal keys wins, and spaces and a
  // carriage return around a value are trimmed while those inside it stay. A remember_output_path
  // of 0 turns the folder off whether it comes before or after the path; "false" does not.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"last_output_path = /out\nremember_output_path = 1\n", "/out"},
      {"last_output_path=/out\n", "/out"},
      {"  last_output_path  =  /a b  \r\n", "/a b"},
      {"last_output_path = /first\nlast_output_path = /second\n", "/second"},
      {"last_output_path = /out\nremember_output_path = 0\n", std::nullopt},
      {"remember_output_path = 0\nlast_output_path = /out\n", std::nullopt},
      {"remember_output_path = false\nlast_output_path = /out\n", "/out"},
      {"[presets]\nlast_output_path = /out\n", std::nullopt},
      {"last_output_path = /out\n[presets]\nremember_output_path = 0\n", "/out"},
      {"last_output_path =\n", std::nullopt},
      {"last_output_path /out\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [ini, folder] : cases) EXPECT_EQ(handoff::prusa_output_folder(ini), folder) << ini;
}

TEST(HandoffExportFolders, TheStudiosNameRecentLastOpenedFolderInJsonWithCommentLines) {
  // Lines starting with #, even indented ones, are taken out before and after the JSON is read.
  // The folder must be non-empty text inside "recent"; at the top level, as a number or in JSON
  // that is cut short it gives nothing.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"# Bambu Studio 1.9\n{\"recent\": {\"last_opened_folder\": \"/out\"}}\n# MD5 checksum 0123456789ABCDEF\n", "/out"},
      {"{\n  \"recent\": {\n    \"last_opened_folder\": \"/out\"\n  }\n}\n", "/out"},
      {"   # indented comment\n{\"recent\": {\"last_opened_folder\": \"/out\"}}", "/out"},
      {"{\"recent\": {\"last_opened_folder\": \"\"}}", std::nullopt},
      {"{\"recent\": {\"other\": \"/out\"}}", std::nullopt},
      {"{\"last_opened_folder\": \"/out\"}", std::nullopt},
      {"{\"recent\": {\"last_opened_folder\": 5}}", std::nullopt},
      {"{\"recent\": ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [conf, folder] : cases) EXPECT_EQ(handoff::studio_output_folder(conf), folder) << conf;
}

TEST(HandoffExportFolders, EachSlicersSettingsAreReadInOrderAndOnlyExistingFoldersKept) {
  fs::path root = fresh_test_folder("export-folders-");
  // Both places are moved into the scratch folder, so the settings of slicers installed on this
  // machine cannot change the result.
  ScopedVariable home("HOME", (root / "home").c_str());
  ScopedVariable config("XDG_CONFIG_HOME", (root / "config").c_str());
  auto plant = [&](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    write_text(file, text);
  };
  // Also creates the folder it names, which is what lets that folder pass the check for existing
  // ones.
  auto out = [&](const std::string& name) {
    fs::create_directories(root / "out" / name);
    return (root / "out" / name).native();
  };
  auto ini = [&](const std::string& folder) { return "last_output_path = " + folder + "\n"; };
  auto conf = [&](const std::string& folder) {
    return "# header\n{\"recent\": {\"last_opened_folder\": \"" + folder + "\"}}\n# MD5 checksum 00\n";
  };
  fs::path flatpaks = root / "home/.var/app";
  plant(flatpaks / "com.orcaslicer.OrcaSlicer/config/OrcaSlicer/OrcaSlicer.conf", conf(out("orca-flatpak")));
  plant(flatpaks / "io.github.softfever.OrcaSlicer/config/OrcaSlicer/OrcaSlicer.conf", conf(out("orca-old-flatpak")));
  plant(flatpaks / "com.bambulab.BambuStudio/config/BambuStudio/BambuStudio.conf", conf(out("bambu-flatpak")));
  plant(root / "config/OrcaSlicer/OrcaSlicer.conf", conf(out("orca")));
  // The path is built by hand because out() would create the folder; as it does not exist, it must
  // be absent from the result.
  plant(root / "config/BambuStudio/BambuStudio.conf", conf((root / "out/missing").native()));
  plant(flatpaks / "com.prusa3d.PrusaSlicer/config/PrusaSlicer-alpha/PrusaSlicer.ini", ini(out("prusa-flatpak-alpha")));
  plant(flatpaks / "com.prusa3d.PrusaSlicer/config/PrusaSlicer/PrusaSlicer.ini", ini(out("prusa-flatpak")));
  plant(root / "config/PrusaSlicer-alpha/PrusaSlicer.ini", ini(out("prusa-alpha")));
  // Names the same folder as OrcaSlicer's settings, to show what happens to a repeat.
  plant(root / "config/PrusaSlicer/PrusaSlicer.ini", ini(out("orca")));
  std::vector<fs::path> expected;
  // PrusaSlicer comes first, with the config folder before Flatpak and the plain name before alpha
  // in each; the other slicers follow, again with the config folder first. The first "orca" is
  // from PrusaSlicer.ini and the second from OrcaSlicer.conf, so repeats are kept. The files were
  // planted in a different order, so this one comes from the function.
  for (const char* name : {"orca", "prusa-alpha", "prusa-flatpak", "prusa-flatpak-alpha", "orca", "bambu-flatpak",
                           "orca-flatpak", "orca-old-flatpak"})
    expected.push_back(root / "out" / name);
  EXPECT_EQ(handoff::slicer_export_folders(), expected);
  {
    // With neither variable there is no base folder to search from, and the answer is an empty
    // list.
    ScopedVariable no_home("HOME", nullptr);
    ScopedVariable no_config("XDG_CONFIG_HOME", nullptr);
    EXPECT_TRUE(handoff::slicer_export_folders().empty());
  }
  fs::remove_all(root);
}

}  // namespace
