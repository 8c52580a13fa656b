// Finding a record's exports, the table of waiting exports, and taking one into the library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "handoff.h"
#include "library.h"
#include "scoped_variable.h"
#include "scratch_folder.h"
#include "test_app.h"

namespace fs = std::filesystem;

namespace {

// Times are in milliseconds. The search happens 60 s after the hand-off, so a file counts when it
// was written from started - 5000 to now - 2000, which is started + 58000.
constexpr std::uint64_t started = 1'700'000'000'000;
constexpr std::uint64_t now = started + 60'000;

// The attached map holds the name of each export already dealt with and the modification time it
// had then; by default nothing has been taken.
handoff::Record benchy(const fs::path& folder, std::map<std::string, std::uint64_t> attached = {}) {
  return {"item-1", "Benchy.stl", "OrcaSlicer", started, folder.native(), std::move(attached)};
}

// Puts the parent folder's name before each file name, so that a comparison shows both which
// folder a candidate came from and its place in the order.
std::vector<std::string> names_of(const std::vector<handoff::ExportCandidate>& found) {
  std::vector<std::string> names;
  for (const auto& candidate : found) names.push_back(candidate.path.parent_path().filename().string() + "/" + candidate.name);
  return names;
}

// Each call starts with new listings, so nothing read in one search carries over into the next.
std::vector<handoff::ExportCandidate> find(const std::vector<fs::path>& folders, const handoff::Record& record) {
  handoff::FolderListings listings;
  return handoff::find_exports(listings, folders, record, now);
}

// Each entry of the model's folder and of an export folder, with its time: the candidates are
// those named after the model, regular, written from 5 s before the hand-off and settled for 2 s,
// the oldest first.
TEST(FindExports, NamedAfterTheModelRegularInTimeAndOldestFirst) {
  fs::path root = fresh_test_folder("find-");
  fs::path own = root / "own", other = root / "other";
  file_modified_at(own / "Benchy.gcode", started + 3000);
  file_modified_at(own / "benchy_PLA_0.2mm_1h2m.gcode", started + 1000);
  file_modified_at(own / "Benchy (1).bgcode", started + 2000);
  // Exactly 5000 ms before the hand-off, the earliest time that still counts; Benchy-early, 1 ms
  // older, is left out.
  file_modified_at(own / "Benchy.gcode.3mf", started - 5000);
  // This file and the next three are in time but wrongly named: a .3mf without .gcode before it, a
  // stem that runs on without a separator, a word in front of the stem, and a leading dot.
  file_modified_at(own / "Benchy.3mf", started + 1000);
  file_modified_at(own / "Benchy2.gcode", started + 1000);
  file_modified_at(own / "My Benchy.gcode", started + 1000);
  file_modified_at(own / ".Benchy.gcode", started + 1000);
  file_modified_at(own / "Benchy-early.gcode", started - 5001);
  // Written 1999 ms ago, so it may still be growing; the next file has rested for the full 2000 ms
  // and is found.
  file_modified_at(own / "Benchy-fresh.gcode", now - 1999);
  file_modified_at(own / "Benchy-settled.gcode", now - 2000);
  file_modified_at(other / "Benchy-elsewhere.gcode", started + 2500);
  fs::create_directories(other / "Benchy.gcode");
  // The target is a regular file written in time and the link is named after the model, so being a
  // link is what rules it out.
  file_modified_at(root / "target.gcode", started + 1000);
  fs::create_symlink(root / "target.gcode", other / "Benchy-link.gcode");
  set_modified_ms(other / "Benchy-link.gcode", started + 1000);
  // The missing folder is passed over without an error, and the folder listed twice gives its
  // candidate once. The order follows the times across folders: -5000, +1000, +2000, +2500, +3000,
  // then +58000 ms from the start.
  EXPECT_EQ(names_of(find({own, other, root / "missing", other}, benchy(own))),
            (std::vector<std::string>{"own/Benchy.gcode.3mf", "own/benchy_PLA_0.2mm_1h2m.gcode", "own/Benchy (1).bgcode",
                                      "other/Benchy-elsewhere.gcode", "own/Benchy.gcode", "own/Benchy-settled.gcode"}));
  auto found = find({own}, benchy(own));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), (handoff::ExportCandidate{own / "Benchy.gcode.3mf", "Benchy.gcode.3mf", started - 5000}));
  fs::remove_all(root);
}

TEST(FindExports, ATakenExportComesBackOnlyOnceWrittenAgain) {
  fs::path root = fresh_test_folder("find-");
  file_modified_at(root / "Benchy.gcode", started + 1000);
  file_modified_at(root / "Benchy-2.gcode", started + 1000);
  // Benchy.gcode still has the time noted for it and stays hidden. Benchy-2.gcode was noted at 999
  // and is now at 1000, so it counts as written again.
  auto record = benchy(root, {{"Benchy.gcode", started + 1000}, {"Benchy-2.gcode", started + 999}});
  EXPECT_EQ(names_of(find({root}, record)), std::vector<std::string>{root.filename().string() + "/Benchy-2.gcode"});
  // Without a model name there is nothing to match, and the answer is no candidates, not every
  // export in the folder.
  record.model_file_name = "";
  EXPECT_TRUE(find({root}, record).empty());
  fs::remove_all(root);
}

// Exports in a folder whose name is not text keep their bytes in the path; the name is shown text.
TEST(FindExports, APathKeepsItsBytesAndTheNameIsText) {
  fs::path root = fresh_test_folder("find-");
  file_modified_at(root / "Benchy \xff.gcode", started + 1000);
  auto found = find({root}, benchy(root));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, root / "Benchy \xff.gcode");
  // The byte that is not UTF-8 becomes U+FFFD, three bytes long, in the name alone. The path must
  // keep the real byte or the file could not be opened.
  EXPECT_EQ(found[0].name, "Benchy \xef\xbf\xbd.gcode");
  fs::remove_all(root);
}

// Offering works on the table alone, so these paths need no file on disk.
handoff::ExportCandidate candidate(const char* path, std::uint64_t modified) {
  return {path, fs::path(path).filename().string(), modified};
}

TEST(HandoffTable, AnExportIsOfferedOnceWhileItWaitsAndAgainWhenRewritten) {
  handoff::HandoffState state;
  auto record = benchy("/own");
  auto first = handoff::offer(state, record, candidate("/own/Benchy.gcode", 10));
  ASSERT_TRUE(first);
  // The token is what the later calls use to name the export; its path and time are not part of
  // the answer.
  EXPECT_EQ(json(*first).dump(), R"({"token":"ho-1","itemId":"item-1","fileName":"Benchy.gcode","slicer":"OrcaSlicer"})");
  EXPECT_FALSE(handoff::offer(state, record, candidate("/own/Benchy.gcode", 10)));
  // The time went from 10 to 11, so this is a new export with a token of its own.
  auto rewritten = handoff::offer(state, record, candidate("/own/Benchy.gcode", 11));
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->token, "ho-2");
  auto other_item = record;
  other_item.item_id = "item-2";
  EXPECT_TRUE(handoff::offer(state, other_item, candidate("/own/Benchy.gcode", 11)));
  // A rewritten export is added beside the earlier one, not put in its place, and the same file
  // waits separately for another item, which makes three.
  EXPECT_EQ(handoff::handoff_pending(state)->size(), 3u);
}

// Runs a take from end to end in a scratch folder: wait_for writes the record and puts an export
// in the table, take copies it into the library, and attached reads back what the record noted.
class HandoffTake : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_test_folder("take-");
    // This has to come before the hand-off folder is asked for, so that the records land in the
    // scratch folder and not in the user's own data.
    data_.emplace("XDG_DATA_HOME", (root_ / "data").c_str());
    handoffs_ = *handoff::folder(app_.paths());
    // The settings are built by hand around a load error, and the library folder is then filled
    // in, so no settings file is needed.
    library::LoadedSettings loaded{fail("no settings file in this test"), {}, false};
    loaded.settings.library_folder = (root_ / "library").native();
    fs::create_directories(root_ / "library");
    library_.emplace(std::move(loaded));
  }
  void TearDown() override { fs::remove_all(root_); }

  // A waiting export of `path` for the record of item-1, which is written too.
  std::string wait_for(const fs::path& path, std::uint64_t modified = started + 1000) {
    // The record is written with an empty attached map, so every call wipes what earlier takes
    // noted. The token comes back empty when the offer is turned down.
    EXPECT_TRUE(handoff::write_record(handoffs_, benchy(path.parent_path())));
    auto pending = handoff::offer(state_, benchy(path.parent_path()), {path, path.filename().string(), modified});
    return pending ? pending->token : "";
  }
  Result<handoff::BlobRecord> take(const std::string& token) {
    return handoff::handoff_take(app_, *library_, state_, token);
  }
  // Reads the record without checking that it is there, so item-1 must have been written first.
  std::map<std::string, std::uint64_t> attached() { return handoff::read_record(handoffs_ / "item-1.json")->attached; }

  fs::path root_, handoffs_;
  // Optional because its value depends on root_, which SetUp makes. Declared before the app and
  // the library, it is destroyed after them.
  std::optional<ScopedVariable> data_;
  TestApp app_;
  handoff::HandoffState state_;
  std::optional<library::LibraryState> library_;
};

TEST_F(HandoffTake, CopiesTheExportAsABlobUnderItsKindAndNotesItInTheRecord) {
  const std::pair<const char*, const char*> kinds[] = {
      {"Benchy.gcode", "gcode"}, {"Benchy.BGCODE", "bgcode"}, {"Benchy.gcode.3mf", "3mf"}};
  for (const auto& [name, ext] : kinds) {
    fs::path file = root_ / "exports" / name;
    // The text contains the name, so the three files differ in content and each is added as a new
    // blob.
    file_modified_at(file, started + 1000, std::string("G1 ") + name);
    std::string token = wait_for(file);
    auto taken = take(token);
    ASSERT_TRUE(taken) << taken.error();
    json answer = *taken;
    // The kind is the last extension in lower case: BGCODE becomes bgcode, and .gcode.3mf is kept
    // as 3mf. For Benchy.gcode the size is 3 + 12 = 15 bytes.
    EXPECT_EQ(answer.dump(), json({{"sha256", taken->sha256}, {"ext", ext}, {"size", std::string("G1 ").size() + std::strlen(name)},
                                   {"added", true}, {"originalName", name}})
                                 .dump());
    EXPECT_EQ(read_text(root_ / "library/blobs" / (taken->sha256 + "." + ext)), std::string("G1 ") + name);
    // One entry is expected in each round, because wait_for has just written the record afresh.
    EXPECT_EQ(attached(), (std::map<std::string, std::uint64_t>{{name, started + 1000}}));
    // A successful take uses up the token.
    EXPECT_EQ(take(token).error(), "That export is no longer waiting.");
  }
}

TEST_F(HandoffTake, AFileOfTwoGibibytesIsTakenAndOneByteMoreIsNot) {
  fs::path file = root_ / "exports/Benchy.gcode";
  fs::create_directories(file.parent_path());
  fs::path bigger = root_ / "exports/Benchy-big.gcode";
  for (const auto& [path, size] : {std::pair{file, 2'147'483'648ull}, std::pair{bigger, 2'147'483'649ull}}) {
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    // Sets the length without writing any data, so on file systems with sparse files the two large
    // files take up almost no space.
    ASSERT_EQ(::ftruncate(descriptor, static_cast<off_t>(size)), 0);
    ::close(descriptor);
  }
  std::string too_big = wait_for(bigger);
  EXPECT_EQ(take(too_big).error(), "The exported file is not one Corvantile can take in.");
  // A refused export is not dropped from the table.
  EXPECT_EQ(handoff::handoff_pending(state_)->size(), 1u);
  auto taken = take(wait_for(file));
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(taken->size, 2'147'483'648ull);
  fs::remove_all(root_ / "library/blobs");
}

TEST_F(HandoffTake, ADeletedExportCannotBeReadAndWaitsUntilSkipped) {
  fs::path file = root_ / "exports/Benchy.gcode";
  file_modified_at(file, started + 1000);
  std::string token = wait_for(file);
  fs::remove(file);
  EXPECT_EQ(take(token).error(), "The exported file could not be read.");
  ASSERT_EQ(handoff::handoff_pending(state_)->size(), 1u);
  EXPECT_TRUE(attached().empty());
  // Skipping notes the name and time in the record as a take would, so a later search passes over
  // this export until it is written again.
  EXPECT_TRUE(handoff::handoff_skip(app_, state_, token));
  EXPECT_TRUE(handoff::handoff_pending(state_)->empty());
  EXPECT_EQ(attached(), (std::map<std::string, std::uint64_t>{{"Benchy.gcode", started + 1000}}));
  EXPECT_EQ(handoff::handoff_skip(app_, state_, token).error(), "That export is no longer waiting.");
}

// The file is opened without following a link and checked by its descriptor, so a link put in its
// place after it was offered is refused and what it points at is never opened.
TEST_F(HandoffTake, ALinkSwappedInAfterTheOfferIsRefusedAndItsTargetNeverOpened) {
  fs::path file = root_ / "exports/Benchy.gcode";
  file_modified_at(file, started + 1000);
  std::string token = wait_for(file);
  fs::path secret = root_ / "secret/id_rsa";
  file_modified_at(secret, started, "private");
  fs::remove(file);
  fs::create_symlink(secret, file);
  // The watch is set after the secret has been written, so the test's own access is not counted.
  // Without IN_NONBLOCK the read below would wait forever when nothing happened.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);
  EXPECT_EQ(take(token).error(), "The exported file is not one Corvantile can take in.");
  char events[4096];
  // With no event queued the read fails at once, and that failure is the proof that the target was
  // left alone.
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the link's target was opened";
  ::close(watch);
  fs::remove(file);
  // A folder in the export's place is refused with the same answer as a link.
  fs::create_directory(file);
  EXPECT_EQ(take(token).error(), "The exported file is not one Corvantile can take in.");
  EXPECT_EQ(handoff::handoff_pending(state_)->size(), 1u);
  // Not even the blobs folder exists, so the refusals came before anything was stored.
  EXPECT_FALSE(fs::exists(root_ / "library/blobs"));
}

TEST_F(HandoffTake, FailuresComeInOrderAndLeaveTheExportWaiting) {
  fs::path file = root_ / "exports/Benchy.gcode";
  file_modified_at(file, started + 1000);
  std::string token = wait_for(file);
  EXPECT_EQ(take("ho-99").error(), "That export is no longer waiting.");
  {
    // The inner block gives up the lock before take needs the same table. Only the name kept in
    // the table changes and the path still ends in .gcode, so the kind is judged by that name.
    auto table = state_.table.lock("busy");
    (*table)->waiting[token].file_name = "Benchy.txt";
  }
  EXPECT_EQ(take(token).error(), "This kind of sliced file is not one Corvantile keeps.");
  {
    // The name is put back so that the next call gets past the kind check and fails on the missing
    // library folder.
    auto table = state_.table.lock("busy");
    (*table)->waiting[token].file_name = "Benchy.gcode";
  }
  library::LoadedSettings none{fail("no settings file in this test"), {}, false};
  library::LibraryState no_library(std::move(none));
  EXPECT_EQ(handoff::handoff_take(app_, no_library, state_, token).error(), "No library folder has been chosen.");
  // An export whose record went meanwhile is still taken; no record is made for it.
  fs::remove(handoffs_ / "item-1.json");
  EXPECT_TRUE(take(token));
  EXPECT_FALSE(fs::exists(handoffs_ / "item-1.json"));
  // Done last, since every call on the table fails from here on. The token was used up above, yet
  // the answer is "busy", because the table is locked before the token is looked up.
  state_.table.poison();
  EXPECT_EQ(take(token).error(), "busy");
  EXPECT_EQ(handoff::handoff_pending(state_).error(), "busy");
  EXPECT_EQ(handoff::handoff_skip(app_, state_, token).error(), "busy");
}

}  // namespace
