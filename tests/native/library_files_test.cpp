/*
 * Checks the library's file layer from path rules up to the commands the page calls. Paths are
 * first checked against the library folder; writes then go through a temporary file, so that a
 * failure or a race leaves either the old contents or one writer's whole text. Reads and listings
 * are tried on missing, odd and unreadable entries, and texts are also packed into one block with
 * a JSON header. The last test sends commands through the handler and checks that they take effect
 * in the order sent.
 */
#include "library/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "library.h"
#include "failing_steps.h"
#include "scratch_folder.h"
#include "test_app.h"

namespace fs = std::filesystem;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  // This is a view, not a copy, so the text must live until the write is done. String literals and
  // the vectors of contents below do.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

library::LibraryState state_at(const fs::path& root) {
  // The state starts as if no settings file could be read, and the folder is then set by hand, so
  // the tests do not depend on the user's settings.
  library::LoadedSettings loaded{fail("no settings file in this test"), {}, false};
  loaded.settings.library_folder = root.native();
  return library::LibraryState(std::move(loaded));
}

// The page cuts the texts out of the decoded pack by their lengths in UTF-16 code units.
TEST(TextPack, GivesEachTextsLengthInUtf16UnitsAndNamesAsJsonGivesThem) {
  // The third text counts 8 units: the emoji takes two and the other six characters one each,
  // though in UTF-8 it is longer. Its name is not valid UTF-8, so the header must give the
  // replacement character in place of the bad byte.
  std::vector<library::TextFile> files = {
      {"a.json", "{\"a\":1}"}, {"empty.json", ""}, {"\xff.json", "é ✓ \xF0\x9F\x99\x82 \xEF\xBF\xBD"}, {"z.json", "\n\"\\"}};
  Bytes pack = library::text_pack(files);
  std::string text(pack.begin(), pack.end());
  // JSON escapes line breaks inside strings, so the first raw one always ends the header, even
  // though the last text begins with one.
  std::string header = text.substr(0, text.find('\n'));
  EXPECT_EQ(json::parse(header), json::parse("[[\"a.json\",7],[\"empty.json\",0],[\"\xEF\xBF\xBD.json\",8],[\"z.json\",3]]"));
  EXPECT_EQ(text.substr(header.size() + 1), "{\"a\":1}é ✓ \xF0\x9F\x99\x82 \xEF\xBF\xBD\n\"\\");
  EXPECT_EQ(library::text_pack({}), Bytes({'[', ']', '\n'}));
}

TEST(PathRule, PartsAreCheckedWithTheRulesMessages) {
  fs::path root = "/lib";
  auto state = state_at(root);
  // The limit of 200 for a part counts bytes, not characters: 100 two-byte letters make 200 and
  // pass, while 67 three-byte signs make 201 and fail.
  std::string part200(200, 'a'), part201(201, 'a');
  std::string two_byte_100, three_byte_67;
  for (int i = 0; i < 100; ++i) two_byte_100 += "\xC3\xA9";
  for (int i = 0; i < 67; ++i) three_byte_67 += "\xE2\x82\xAC";
  // Beside the parent and empty parts, the refused ones include a trailing dot, a leading space,
  // an ideographic space at the end, and control characters from both the ASCII range and the one
  // above it. The name of a temporary file is a valid path.
  struct Case {
    std::string path;
    bool inside;
  } cases[] = {
      {"items/a.b", true},       {"items/" + part200, true},  {"items/" + two_byte_100, true},
      {"items/" + part201, false}, {"items/" + three_byte_67, false}, {"items/a.", false},
      {"items/ a", false},       {"items/a\xE3\x80\x80", false}, {"items/../x", false},
      {"items/./x", false},      {"items//x", false},         {"/items", false},
      {"items/", false},         {"items/a:b", false},        {"items/a\\b", false},
      {"items/a|b", false},      {"items/a\x1f", false},      {"items/a\xC2\x9F", false},
      {"items/a\"b", false},     {"items/~a.json.1-2.tmp", true},
  };
  for (const auto& [path, inside] : cases) {
    auto full = library::path_inside(state, path);
    if (inside) {
      ASSERT_TRUE(full) << path << ": " << full.error();
      EXPECT_EQ(full->root, root);
      EXPECT_EQ(full->relative, fs::path(path));
    } else {
      ASSERT_FALSE(full) << path;
      EXPECT_EQ(full.error(), "not a path inside the library: " + path);
    }
  }
  // With no path to show, the message ends without the colon.
  EXPECT_EQ(library::path_inside(state, "").error(), "not a path inside the library");
}

TEST(PathRule, WithoutALibraryFolderOrWithPoisonedSettings) {
  library::LibraryState unset({fail("none"), {}, false});
  EXPECT_EQ(library::path_inside(unset, "items").error(), "No library folder has been chosen.");
  auto state = state_at("/lib");
  // The library folder is still set here, so the error must come from the poisoned settings and
  // not from a missing folder.
  state.settings.poison();
  EXPECT_EQ(library::path_inside(state, "items").error(), "settings are unavailable");
}

TEST(TempPath, NamesTheTargetWithProcessAndCounter) {
  auto first = library::temp_path("/lib/items/item.json").filename().native();
  auto second = library::temp_path("/lib/items/item.json").filename().native();
  // The process id keeps two programs on one library apart and the counter two writes of one
  // process, so no two writers share a temporary file.
  std::string prefix = "~item.json." + std::to_string(::getpid()) + "-";
  ASSERT_TRUE(first.starts_with(prefix) && first.ends_with(".tmp")) << first;
  EXPECT_NE(first, second);
  // A name that is not valid UTF-8 cannot be carried over, so "file" takes its place.
  EXPECT_TRUE(library::temp_path("/lib/items/\xff").filename().native().starts_with("~file."));
}

TEST(WriteAtomic, AnInterruptedWriteLeavesTheOldFileAndNoTemporaryFile) {
  fs::path folder = fresh_folder("interrupted");
  fs::path target = folder / "item.json";
  // Whichever step fails, the target must still hold its old text, and the temporary file must be
  // gone, even when only the rename was left to do.
  for (std::string step : {"open", "write", "flush", "rename"}) {
    std::ofstream(target, std::ios::binary) << "old";
    FailingSteps steps(step);
    auto written = library::write_atomic(target, bytes_of("new contents"), steps);
    ASSERT_FALSE(written) << step;
    EXPECT_EQ(written.error(), step + " failed");
    EXPECT_EQ(read_text(target), "old") << step;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"item.json"}) << step;
  }
  fs::remove_all(folder);
}

TEST(WriteNew, AFailedStepOrATakenNameLeavesTheOldFileAndNoTemporaryFile) {
  fs::path folder = fresh_folder("write-new");
  fs::path target = folder / "00000001.json";
  // With "none" no step fails, so the write gets as far as the taken name and must report "exists"
  // instead of replacing the file.
  for (std::string step : {"open", "write", "flush", "rename", "none"}) {
    std::ofstream(target, std::ios::binary) << "old";
    FailingSteps steps(step);
    auto written = library::write_new(target, bytes_of("new contents"), steps);
    ASSERT_FALSE(written) << step;
    EXPECT_EQ(written.error(), step == "none" ? "exists" : step + " failed");
    EXPECT_EQ(read_text(target), "old") << step;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"00000001.json"}) << step;
  }
  fs::remove(target);
  // With the name free the write succeeds, and it makes the two missing folders on the way.
  ASSERT_TRUE(library::write_new(folder / "changes" / "dev1" / "00000001.json", bytes_of("[]\n")));
  EXPECT_EQ(read_text(folder / "changes" / "dev1" / "00000001.json"), "[]\n");
  fs::remove_all(folder);
}

TEST(WriteNew, OfEightWritersOfOneNameExactlyOneWinsAndNoneIsReplaced) {
  fs::path folder = fresh_folder("write-new-race");
  for (int round = 0; round < 20; ++round) {
    fs::path target = folder / ("0000000" + std::to_string(round) + ".json");
    std::atomic<int> won{0}, taken{0};
    std::vector<std::string> contents;
    // Every writer has one letter of its own, repeated for 64 KiB, so a file mixed from two
    // writers would match none of the contents.
    for (char c = 'a'; c < 'a' + 8; ++c) contents.push_back(std::string(64 * 1024, c));
    {
      // The threads join when this vector leaves its block, so both counts are final before they
      // are checked.
      std::vector<std::jthread> writers;
      for (const auto& content : contents)
        writers.emplace_back([&] {
          auto written = library::write_new(target, bytes_of(content));
          // An error other than "exists" is counted in neither number, so it shows as fewer than
          // seven taken.
          if (written) ++won;
          else if (written.error() == "exists") ++taken;
        });
    }
    EXPECT_EQ(won, 1) << round;
    EXPECT_EQ(taken, 7) << round;
    EXPECT_NE(std::find(contents.begin(), contents.end(), read_text(target)), contents.end());
  }
  EXPECT_EQ(names_in(folder).size(), 20u) << "no temporary file is left";
  fs::remove_all(folder);
}

TEST(WriteAtomic, CreatesMissingFoldersAndWritesEmptyContent) {
  fs::path folder = fresh_folder("create");
  fs::path target = folder / "printing" / "spool" / "a.json";
  ASSERT_TRUE(library::write_atomic(target, bytes_of("")));
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  // A second write to the same path replaces the empty file, where write_new would have refused.
  ASSERT_TRUE(library::write_atomic(target, bytes_of("{}")));
  EXPECT_EQ(read_text(target), "{}");
  fs::remove_all(folder);
}

TEST(WriteAtomic, EightWritersOfOneFileLeaveExactlyOneWritersBytes) {
  fs::path folder = fresh_folder("eight");
  fs::path target = folder / "shared.json";
  std::vector<std::string> contents;
  for (char c = 'a'; c < 'a' + 8; ++c) contents.push_back(std::string(256 * 1024, c));
  for (int round = 0; round < 5; ++round) {
    std::vector<std::jthread> writers;
    for (const auto& content : contents)
      writers.emplace_back([&] { ASSERT_TRUE(library::write_atomic(target, bytes_of(content))); });
    // Clearing the vector joins all eight threads; only then is the file settled and the folder
    // free of their temporary files.
    writers.clear();
    std::string result = read_text(target);
    EXPECT_NE(std::find(contents.begin(), contents.end(), result), contents.end()) << "a mix of writers";
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"shared.json"});
  }
  fs::remove_all(folder);
}

TEST(LibraryFiles, ListingsSkipTemporaryFilesAndSortByBytes) {
  fs::path folder = fresh_folder("list");
  auto state = state_at(folder);
  fs::create_directories(folder / "items" / "sub");
  // Each file holds its own name, which makes the sizes and the pack easy to foretell. Only
  // ~a.json.12-0.tmp has the full form of a temporary name; ~tmp and ~x.TMP are ordinary files and
  // must be listed.
  for (const char* name : {"b.json", "B.json", "~a.json.12-0.tmp", "~tmp", "~x.TMP", ".json", "a.JSON", "c.json.bak"})
    std::ofstream(folder / "items" / name) << name;
  auto listed = library::library_list(state, "items");
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const auto& entry : *listed) names.push_back(entry.name);
  // Byte order puts the dot before capitals, capitals before small letters and the tilde last. The
  // folder is sorted in among the files.
  EXPECT_EQ(names, (std::vector<std::string>{".json", "B.json", "a.JSON", "b.json", "c.json.bak", "sub", "~tmp", "~x.TMP"}));
  EXPECT_TRUE(listed->at(5).is_directory);
  EXPECT_EQ(listed->at(5).size, 0u);
  EXPECT_EQ(listed->at(1).size, 6u);

  auto texts = library::library_read_texts(state, "items");
  ASSERT_TRUE(texts);
  std::vector<std::string> read_names;
  for (const auto& file : *texts) read_names.push_back(file.name);
  // Only names ending in lower-case .json are read, so a.JSON and c.json.bak are listed above but
  // missing here.
  EXPECT_EQ(read_names, (std::vector<std::string>{".json", "B.json", "b.json"}));

  auto pack = library::library_text_pack(state, "items");
  ASSERT_TRUE(pack);
  EXPECT_EQ(std::string(pack->begin(), pack->end()), "[[\".json\",5],[\"B.json\",6],[\"b.json\",6]]\n.jsonB.jsonb.json");

  // What is absent is mostly no error: lists come back empty, a text as null, and removing
  // succeeds. Only reading bytes reports "missing". A folder, in contrast, is not removed.
  EXPECT_TRUE(library::library_list(state, "absent")->empty());
  EXPECT_TRUE(library::library_read_texts(state, "absent")->empty());
  EXPECT_EQ(library::library_text_pack(state, "absent").value(), Bytes({'[', ']', '\n'}));
  EXPECT_EQ(library::library_read_text(state, "items/absent.json").value(), json(nullptr));
  EXPECT_EQ(library::library_read_bytes(state, "items/absent.json").error(), "missing");
  EXPECT_TRUE(library::library_remove(state, "items/absent.json"));
  EXPECT_FALSE(library::library_remove(state, "items/sub"));
  EXPECT_TRUE(fs::is_directory(folder / "items" / "sub"));
  fs::remove_all(folder);
}

TEST(LibraryFiles, ReadTextsIsTheSameInParallelAndReadsUnreadableFilesAsEmpty) {
  fs::path folder = fresh_folder("parallel");
  std::vector<std::string> names;
  // In byte order r10.json comes before r2.json, so results left in the order of creation would
  // not match the sorted names.
  for (int i = 0; i < 1000; ++i) {
    std::string name = "r" + std::to_string(i) + ".json";
    std::ofstream(folder / name) << "{\"n\":" << i << "}";
    names.push_back(name);
  }
  fs::create_directory(folder / "folder.json");
  std::ofstream(folder / "bad.json", std::ios::binary) << "\xff\xfe";
  ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);  // must not wait for a writer
  names.insert(names.end(), {"folder.json", "bad.json", "pipe.json"});
  std::sort(names.begin(), names.end());
  auto opened = platform::Folder::open(folder);
  ASSERT_TRUE(opened);
  auto texts = library::read_folder_texts(*opened);
  ASSERT_TRUE(texts);
  std::vector<std::string> read_names;
  for (const auto& file : *texts) read_names.push_back(file.name);
  EXPECT_EQ(read_names, names);
  auto text_of = [&](const std::string& name) {
    return std::find_if(texts->begin(), texts->end(), [&](auto& file) { return file.name == name; })->text;
  };
  EXPECT_EQ(text_of("r7.json"), "{\"n\":7}");
  EXPECT_EQ(text_of("folder.json"), "");
  EXPECT_EQ(text_of("pipe.json"), "");
  // Each of the two invalid bytes becomes one replacement character, so the file still yields
  // valid text.
  EXPECT_EQ(text_of("bad.json"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // A file that vanished after it was listed keeps its entry, with an empty text, so one missing
  // file does not fail the whole read.
  auto gone = library::read_text_files(*opened, {"gone.json"});
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].text, "");
  fs::remove_all(folder);
}

}  // namespace

namespace {

// The page sends its file calls without waiting for each answer; they must still be carried out in
// the order they came, off the caller's thread, each answered with its own text.
TEST(LibraryCommands, CallsMadeBackToBackAreCarriedOutInTheirOrder) {
  fs::path root = fresh_test_folder("files-");
  TestApp app;
  library::LoadedSettings loaded{fail("no settings file in this test"), {}, false};
  loaded.settings.library_folder = root.native();
  app.states().manage<library::LibraryState>(std::move(loaded));
  constexpr int rounds = 100;
  std::vector<std::future<lib::Answer>> answers;
  // All 300 promises are made up front, since the callbacks hold references to them and a growing
  // vector would move them.
  std::vector<std::promise<lib::Answer>> promises(rounds * 3);
  std::atomic<int> on_caller{0};
  auto caller = std::this_thread::get_id();
  auto send = [&](std::string name, json args) {
    // The number of answers so far is the index of this call's promise, so it has to be read
    // before the new future is added.
    auto& promise = promises[answers.size()];
    answers.push_back(promise.get_future());
    lib::invoke_handler(app, {std::move(name), std::move(args), {}}, [&promise, &on_caller, caller](lib::Answer answer) {
      if (std::this_thread::get_id() == caller) ++on_caller;
      promise.set_value(std::move(answer));
    });
  };
  for (int i = 0; i < rounds; ++i) {
    send("library_write_text", {{"path", "items/a.json"}, {"text", "v" + std::to_string(i)}});
    send("library_read_text", {{"path", "items/a.json"}});
    // Even rounds list the folder and odd rounds remove the file, so the write after an odd round
    // has to create it again. A removal run too early would make that round's read give null.
    send(i % 2 ? "library_remove" : "library_list", i % 2 ? json{{"path", "items/a.json"}} : json{{"dir", "items"}});
  }
  for (int i = 0; i < rounds; ++i) {
    EXPECT_EQ(std::get<json>(answers[i * 3].get().value), json(nullptr));
    // Every round writes its own number, so a read that ran before its write or after the next one
    // would show another text.
    EXPECT_EQ(std::get<json>(answers[i * 3 + 1].get().value), json("v" + std::to_string(i))) << "round " << i;
    json third = std::get<json>(answers[i * 3 + 2].get().value);
    if (i % 2 == 0) {
      EXPECT_EQ(third.size(), 1u) << "round " << i;
      EXPECT_EQ(third.empty() ? json() : third[0]["name"], "a.json");
    }
  }
  // Each callback counts before it sets its promise, so once all the futures have been read the
  // count is complete.
  EXPECT_EQ(on_caller, 0);
  fs::remove_all(root);
}

}  // namespace
