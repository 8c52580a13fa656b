// PrusaSlicer's settings: the ini grammar, "inherits" chains, the selected presets from user files
// and vendor bundles (Debian's own among them), and where the settings folder is.
#include <gtest/gtest.h>

#include "scoped_variable.h"
#include "scratch_folder.h"
#include "slicing/locations.h"
#include "slicing/presets.h"

namespace fs = std::filesystem;
using slicing::IniTable;
using slicing::Profile;

namespace {

// Bundles of the installed Debian package, which the tests using them read directly. Walking this
// folder throws if it does not exist, so those tests need the package on the machine.
const fs::path debian_profiles = "/usr/share/PrusaSlicer/profiles";

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  write_text(file, text);
}

TEST(IniGrammar, ReadsSectionsKeysAndValuesAsWritten) {
  struct Case {
    const char* text;
    IniTable table;
  };
  // Each row is a text and the whole table it must give. A line splits at its first "=", so "a = b
  // = c" gives "b = c", and a line with an empty key or no "=" is skipped. Keys before a header
  // belong to the section "", which is made only when it gets a key. A repeated header continues
  // its section, where the later k = 2 replaces k = 1. Header names keep their inner spaces, while
  // keys and values lose spaces at both ends, Unicode ones included. Escapes such as \n stay two
  // characters.
  const Case cases[] = {
      {"", {}},
      {"a = 1\n[s]\nb=2", {{"", {{"a", "1"}}}, {"s", {{"b", "2"}}}}},
      {"a = b = c\n= skipped\n  = also\nno equals sign\n", {{"", {{"a", "b = c"}}}}},
      {"# comment = 1\n; comment = 2\n  \t\n[s]\n", {{"s", {}}}},
      {"[s]\r\nk = v\r\nq = \"x\\n\"\r\n", {{"s", {{"k", "v"}, {"q", "\"x\\n\""}}}}},
      {"[ print:A ]\nk = 1\n", {{" print:A ", {{"k", "1"}}}}},
      {"[s]\nk = 1\n[t]\n[s]\nk = 2\nj = 3\n", {{"s", {{"k", "2"}, {"j", "3"}}}, {"t", {}}}},
      {"[]\nk = 1\n[\n", {{"", {{"k", "1"}}}}},
      {"\u00a0k\u3000=\u2003v\u00a0\n", {{"", {{"k", "v"}}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(slicing::parse_ini(c.text), c.table) << c.text;
}

IniTable bundle(const std::string& text) { return slicing::parse_ini(text); }

// Resolves from an empty chain and checks that it is empty again afterwards. The resolver has to
// take back each name it adds on the way down, since a name left behind would look like a cycle to
// a later branch.
std::optional<Profile> resolve(const IniTable& table, const std::string& name,
                               const std::string& kind = "print") {
  std::vector<std::string> chain;
  auto profile = slicing::resolve_profile(kind, name, table, chain);
  EXPECT_TRUE(chain.empty());
  return profile;
}

TEST(Inheritance, LaterParentsAndThenThePresetItselfWin) {
  // The list of parents for A holds a blank and a name that does not exist; both are passed over
  // without failing the preset.
  IniTable table = bundle(
      "[print:B]\nlayer_height = 0.1\nb = 1\n"
      "[print:C]\nlayer_height = 0.3\nc = 1\n"
      "[print:A]\ninherits = B; ; C ;missing\n"
      "[print:Own]\ninherits = B;C\nlayer_height = 0.2\n"
      "[filament:B]\nlayer_height = 9\n");
  // B sets layer_height to 0.1 and then C sets it to 0.3, so the later parent wins, while b and c
  // come through from one parent each.
  EXPECT_EQ(resolve(table, "A"), (Profile{{"b", "1"}, {"c", "1"}, {"layer_height", "0.3"}}));
  EXPECT_EQ(resolve(table, "Own"), (Profile{{"b", "1"}, {"c", "1"}, {"layer_height", "0.2"}}));
  // The kind is part of the lookup: [filament:B] and [print:B] share a name and nothing else.
  EXPECT_EQ(resolve(table, "B", "filament"), (Profile{{"layer_height", "9"}}));
  EXPECT_EQ(resolve(table, "Missing"), std::nullopt);
  EXPECT_EQ(resolve(table, " A "), std::nullopt) << "names are looked up as given";
}

TEST(Inheritance, ACycleStopsAtTheNameAlreadyOnThePath) {
  IniTable table = bundle(
      "[print:Self]\ninherits = Self\nown = 1\n"
      "[print:A]\ninherits = B\na = 1\n"
      "[print:B]\ninherits = A\nb = 1\nshared = b\n"
      // Both branches reach Base: not a cycle, so it counts in each.
      "[print:Diamond]\ninherits = Left; Right\n"
      "[print:Left]\ninherits = Base\nleft = 1\n"
      "[print:Right]\ninherits = Base\nshared = right\n"
      "[print:Base]\nbase = 1\nshared = base\n");
  EXPECT_EQ(resolve(table, "Self"), (Profile{{"own", "1"}}));
  // A asks for B, and B asks for A, which is already on the path and so adds nothing. B gives b
  // and shared, then A adds its own a.
  EXPECT_EQ(resolve(table, "A"), (Profile{{"a", "1"}, {"b", "1"}, {"shared", "b"}}));
  // Left brings shared = base, then Right, the later parent, replaces it with its own value.
  EXPECT_EQ(resolve(table, "Diamond"),
            (Profile{{"base", "1"}, {"left", "1"}, {"shared", "right"}}));
}

TEST(Inheritance, EveryConcretePresetOfDebiansBundlesResolvesWithoutInherits) {
  int resolved = 0;
  for (const auto& entry : fs::directory_iterator(debian_profiles)) {
    if (entry.path().extension() != ".ini") continue;
    IniTable table = slicing::parse_ini(read_text(entry.path()));
    for (const auto& [section, keys] : table) {
      std::size_t colon = section.find(':');
      // A section without a colon is not a preset and is passed over.
      if (colon == std::string::npos) continue;
      // The split is at the first colon, so a preset's name may contain further ones.
      std::string kind = section.substr(0, colon), name = section.substr(colon + 1);
      if (kind != "printer" && kind != "print" && kind != "filament") continue;
      // Names between asterisks, like *common*, serve as parents for other presets and are not
      // selectable, so they are left out of the count.
      if (name.starts_with('*') && name.ends_with('*')) continue;
      auto profile = resolve(table, name, kind);
      // Stops the test here on failure, because the next checks read through the pointer-like
      // result.
      ASSERT_TRUE(profile) << section;
      EXPECT_FALSE(profile->contains("inherits")) << section;
      EXPECT_FALSE(profile->empty()) << section;
      ++resolved;
    }
  }
  // Keeps the loop from passing by finding nothing: if the files or their sections were no longer
  // recognised, no check above would run at all.
  EXPECT_GT(resolved, 1000);
}

// A settings folder of the test's own.
class PresetSelection : public ::testing::Test {
 protected:
  void SetUp() override { folder = fresh_test_folder("slicing-presets-"); }
  void TearDown() override { fs::remove_all(folder); }

  // Writes the settings file with the given lines below a [presets] header. The lines are the
  // selection, one "kind = name" each.
  void select(const std::string& presets) {
    put(folder / "PrusaSlicer.ini", "[presets]\n" + presets);
  }
  // The name includes the extension, so that a test can also put a file there that is not a
  // bundle.
  void vendor(const std::string& name, const std::string& text) {
    put(folder / "vendor" / name, text);
  }
  // Copying fails if the target already exists, so a test can copy each bundle just once.
  void copy_debian_bundle(const std::string& name) {
    fs::create_directories(folder / "vendor");
    fs::copy_file(debian_profiles / name, folder / "vendor" / name);
  }
  // Gives the error text, or "read" when all went well, so that one table can hold both outcomes.
  // The word is this helper's own and no message of the reader.
  std::string failure() {
    auto presets = slicing::read_presets(folder);
    return presets ? "read" : presets.error();
  }

  fs::path folder;
};

constexpr char three_presets[] = "printer = P\nprint = Q\nfilament = F\n";
// Has exactly the presets that three_presets selects, one key in each, so a test can tell by the
// key which section was read.
constexpr char three_in_a_bundle[] = "[printer:P]\np = 1\n[print:Q]\nq = 1\n[filament:F]\nf = 1\n";

TEST_F(PresetSelection, EachFailureNamesTheFirstKindThatCannotBeHad) {
  vendor("Bundle.ini", three_in_a_bundle);
  EXPECT_EQ(failure(),
            "PrusaSlicer has no presets yet. Open PrusaSlicer once and finish its setup.");
  // Bytes that are not valid UTF-8 count like a missing settings file and give the same sentence.
  put(folder / "PrusaSlicer.ini", "\xff\xfe not text");
  EXPECT_EQ(failure(),
            "PrusaSlicer has no presets yet. Open PrusaSlicer once and finish its setup.");
  struct Case {
    const char* ini;
    const char* answer;
  };
  // The kinds are checked in the order printer, print, filament, and the first one that fails is
  // named. With print empty and filament Gone the answer is about print, and with both Gone and
  // Also gone missing it names Gone. An empty value counts as no selection, as does a key in
  // another section or one like filament_1.
  const Case cases[] = {
      {"[recent]\nprinter = P\n",
       "PrusaSlicer has no printer preset selected. Choose one in PrusaSlicer and try again."},
      {"[presets]\nprinter = P\nprint = \nfilament = Gone\n",
       "PrusaSlicer has no print preset selected. Choose one in PrusaSlicer and try again."},
      {"[presets]\nprinter = P\nprint = Q\nfilament_1 = F\n",
       "PrusaSlicer has no filament preset selected. Choose one in PrusaSlicer and try again."},
      {"[presets]\nprinter = P\nprint = Gone\nfilament = Also gone\n",
       "The print preset \u201cGone\u201d is no longer in PrusaSlicer."},
      {"[presets]\nprinter = P\nprint = Q\nfilament = F\n", "read"},
  };
  for (const auto& c : cases) {
    put(folder / "PrusaSlicer.ini", c.ini);
    EXPECT_EQ(failure(), c.answer) << c.ini;
  }
}

TEST_F(PresetSelection, AUserPresetFileIsTakenAsItIsBeforeAnyBundle) {
  select(three_presets);
  vendor("Bundle.ini", three_in_a_bundle + std::string("[print:Base]\nbase = 1\n"));
  // Both print and bundle know the name Q, and the file wins. Its "inherits" stays an ordinary key
  // that is not followed, and reading ends at the first header.
  put(folder / "print" / "Q.ini", "inherits = Base\nlayer_height = 0.15\n[section]\nignored = 1\n");
  // Its one key stands below a header, so the profile is empty. It still counts as found: the
  // bundle's F with f = 1 must not step in.
  put(folder / "filament" / "F.ini", "[only]\nsectioned = 1\n");
  // Lies among the bundles without the .ini extension, so its from_txt must not show up in the
  // printer's profile.
  vendor("notes.txt", "[printer:P]\nfrom_txt = 1\n");
  auto presets = slicing::read_presets(folder);
  ASSERT_TRUE(presets) << presets.error();
  EXPECT_EQ(presets->at("print").profile,
            (Profile{{"inherits", "Base"}, {"layer_height", "0.15"}}));
  EXPECT_EQ(presets->at("filament").profile, Profile{})
      << "a file without keys before a header is an empty profile";
  EXPECT_EQ(presets->at("printer").profile, (Profile{{"p", "1"}}));
  EXPECT_EQ(slicing::profile_value(*presets, "print", "layer_height"), "0.15");
  // Base exists in the bundle, so a value here would mean that the user file's parent had been
  // followed.
  EXPECT_EQ(slicing::profile_value(*presets, "print", "base"), std::nullopt);
  // A kind that was never read gives no value rather than an error.
  EXPECT_EQ(slicing::profile_value(*presets, "sla_print", "layer_height"), std::nullopt);
  // The order is print, filament, printer, not the order in which the kinds are checked.
  EXPECT_EQ(slicing::preset_summary(*presets), "Q \u00b7 F \u00b7 P");
}

TEST_F(PresetSelection, NamesThatCannotBeAFileNameAreLookedUpOnlyInTheBundles) {
  for (const char* name : {"a/b", ".", ".."}) {
    select(std::string("printer = P\nprint = Q\nfilament = ") + name + "\n");
    vendor("Bundle.ini",
           three_in_a_bundle + std::string("[filament:") + name + "]\nfrom_bundle = 1\n");
    // Joined to the folder as it stands, the name a/b would lead to this file. The key "planted"
    // would give away that it was read.
    put(folder / "filament" / "a" / "b.ini", "planted = 1\n");
    put(folder / "filament.ini", "planted = 1\n");
    auto presets = slicing::read_presets(folder);
    ASSERT_TRUE(presets) << presets.error();
    EXPECT_EQ(presets->at("filament").profile, (Profile{{"from_bundle", "1"}})) << name;
  }
}

TEST_F(PresetSelection, VendorBundlesComeOnlyFromTheSettingsFolder) {
  select(
      "printer = Original Prusa i3 MK3S & MK3S+\nprint = 0.20mm QUALITY @MK3\nfilament = Prusament "
      "PLA\n");
  // The vendor folder exists but is empty. The printer is reported as gone although the bundle
  // copied below has it, which shows that the system's own copy is not consulted.
  fs::create_directories(folder / "vendor");
  EXPECT_EQ(
      failure(),
      "The printer preset \u201cOriginal Prusa i3 MK3S & MK3S+\u201d is no longer in PrusaSlicer.");
  // The selection stays the same. With the bundle now in the settings folder, all three presets
  // resolve.
  copy_debian_bundle("PrusaResearch.ini");
  auto presets = slicing::read_presets(folder);
  ASSERT_TRUE(presets) << presets.error();
  EXPECT_EQ(slicing::profile_value(*presets, "printer", "printer_model"), "MK3S");
  EXPECT_EQ(slicing::profile_value(*presets, "print", "layer_height"), "0.2");
  EXPECT_EQ(slicing::profile_value(*presets, "filament", "filament_type"), "PLA");
}

TEST_F(PresetSelection, AFilamentWithASlashInItsNameResolvesFromTheBundleThatHasIt) {
  select(
      "printer = Original Prusa i3 MK3S & MK3S+\nprint = 0.20mm QUALITY @MK3\n"
      "filament = AzteQ Industrial - PC/ABS - (Fillamentum)\n");
  copy_debian_bundle("PrusaResearch.ini");
  copy_debian_bundle("TriLAB.ini");
  // The slash in the preset's name spelled out as a folder and a file. If the name were used as a
  // path, the type would come out as PLANTED.
  put(folder / "filament" / "AzteQ Industrial - PC" / "ABS - (Fillamentum).ini",
      "filament_type = PLANTED\n");
  auto presets = slicing::read_presets(folder);
  ASSERT_TRUE(presets) << presets.error();
  EXPECT_EQ(slicing::profile_value(*presets, "filament", "filament_type"), "PCABS");
  // The name is kept whole, slash included, as the settings file gives it.
  EXPECT_EQ(presets->at("filament").name, "AzteQ Industrial - PC/ABS - (Fillamentum)");
}

// The settings folder of a home with XDG_CONFIG_HOME set apart from it.
class SettingsFolders : public ::testing::Test {
 protected:
  void SetUp() override { home = fresh_test_folder("slicing-folders-"); }
  void TearDown() override { fs::remove_all(home); }

  fs::path home;
};

TEST_F(SettingsFolders,
       SlicingReadsTheFirstFolderThatHoldsPrusaSlicerIniElseTheConfigurationFolders) {
  const fs::path config = home / "config";
  const fs::path flatpak = home / ".var/app/com.prusa3d.PrusaSlicer/config";
  struct Case {
    const char* name;
    // The folders that get a PrusaSlicer.ini in this row.
    std::vector<fs::path> settings_files;
    bool home_set;
    bool config_set;
    // Null when neither variable gives a place to look.
    std::optional<fs::path> chosen;
  };
  // The ordinary configuration folder is asked first, then the Flatpak one. An alpha folder is
  // passed over even when it is the only one with a settings file. If no folder holds the file,
  // the ordinary one is the answer even though it does not exist, with HOME's .config standing in
  // when XDG_CONFIG_HOME is not given.
  const Case cases[] = {
      {"XDG",
       {config / "PrusaSlicer", flatpak / "PrusaSlicer"},
       true,
       true,
       config / "PrusaSlicer"},
      {"flatpak twin only",
       {flatpak / "PrusaSlicer", config / "PrusaSlicer-alpha"},
       true,
       true,
       flatpak / "PrusaSlicer"},
      {"neither", {flatpak / "PrusaSlicer-alpha"}, true, true, config / "PrusaSlicer"},
      {"no HOME", {config / "PrusaSlicer"}, false, true, config / "PrusaSlicer"},
      {"no XDG_CONFIG_HOME", {}, true, false, home / ".config/PrusaSlicer"},
      {"neither variable", {}, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Clears what the row before left behind, since a leftover settings file would change which
    // folder is chosen. put() makes the folders again as needed.
    fs::remove_all(home);
    for (const auto& folder : c.settings_files) put(folder / "PrusaSlicer.ini", "[presets]\n");
    ScopedVariable home_variable("HOME", c.home_set ? home.c_str() : nullptr);
    ScopedVariable config_variable("XDG_CONFIG_HOME", c.config_set ? config.c_str() : nullptr);
    EXPECT_EQ(slicing::slicing_settings_folder(), c.chosen) << c.name;
  }
}

TEST_F(SettingsFolders, ListsTheFourFoldersWithTheirAlphaTwins) {
  ScopedVariable home_variable("HOME", home.c_str());
  ScopedVariable config_variable("XDG_CONFIG_HOME", nullptr);
  std::vector<std::pair<fs::path, bool>> listed;
  // Paths are compared relative to the home, because the test folder differs from run to run. The
  // order counts too: each folder is followed by its alpha twin, with the Flatpak pair last.
  for (const auto& folder : slicing::settings_folders())
    listed.emplace_back(folder.path.lexically_relative(home), folder.alpha);
  const std::vector<std::pair<fs::path, bool>> expected{
      {".config/PrusaSlicer", false},
      {".config/PrusaSlicer-alpha", true},
      {".var/app/com.prusa3d.PrusaSlicer/config/PrusaSlicer", false},
      {".var/app/com.prusa3d.PrusaSlicer/config/PrusaSlicer-alpha", true},
  };
  EXPECT_EQ(listed, expected);
}

}  // namespace
