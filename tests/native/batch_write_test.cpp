#include "library/batch_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>

#include "failing_steps.h"
#include "library.h"
#include "library/blobs.h"
#include "scratch_folder.h"
#include "test_app.h"

namespace fs = std::filesystem;

namespace {

// Write steps that note what they do, in order, by the target's name ("~a.json.1-2.tmp" is "a.json");
// a folder is named by the first file renamed into it ("?" before that). The `fail_at_rename`-th
// rename (from 0) fails.
class RecordingSteps : public platform::WriteSteps {
 public:
  explicit RecordingSteps(int fail_at_rename = -1, bool whole_file_system = true)
      : fail_at_rename_(fail_at_rename), whole_file_system_(whole_file_system) {}

  platform::Below<platform::File> create(const platform::Folder& folder, const std::string& name) const override {
    auto file = WriteSteps::create(folder, name);
    if (file) {
      std::lock_guard guard(mutex_);
      steps_.push_back("create " + target_of(name));
    }
    return file;
  }
  // A batch flushes each file through a descriptor of its own: the file is named by what it opened.
  Status flush(platform::File& file) const override {
    auto opened = fs::read_symlink("/proc/self/fd/" + std::to_string(file.descriptor())).filename().native();
    {
      std::lock_guard guard(mutex_);
      steps_.push_back("flush " + target_of(opened));
    }
    return WriteSteps::flush(file);
  }
  Status rename(const platform::Folder& folder, const std::string& from, const std::string& to) const override {
    if (auto refused = note_rename(folder, to); !refused) return refused;
    return WriteSteps::rename(folder, from, to);
  }
  Result<bool> flush_file_system(const platform::File& file) const override {
    {
      std::lock_guard guard(mutex_);
      steps_.push_back(whole_file_system_ ? "flush the file system" : "no flush of the file system");
    }
    if (!whole_file_system_) return false;
    return WriteSteps::flush_file_system(file);
  }
  Status sync(const platform::Folder& folder) const override {
    {
      std::lock_guard guard(mutex_);
      auto named = folders_.find(&folder);
      steps_.push_back("sync " + (named == folders_.end() ? std::string("?") : named->second));
    }
    return WriteSteps::sync(folder);
  }

  std::vector<std::string> steps() const {
    std::lock_guard guard(mutex_);
    return steps_;
  }

 private:
  static std::string target_of(const std::string& temp) {
    return temp.substr(1, temp.rfind('.', temp.rfind('-')) - 1);
  }
  Status note_rename(const platform::Folder& folder, const std::string& to) const {
    std::lock_guard guard(mutex_);
    folders_.try_emplace(&folder, to);
    steps_.push_back("rename " + to);
    if (renames_++ == fail_at_rename_) return fail("rename failed");
    return done();
  }

  int fail_at_rename_;
  bool whole_file_system_;
  mutable int renames_ = 0;
  mutable std::mutex mutex_;
  mutable std::map<const platform::Folder*, std::string> folders_;
  mutable std::vector<std::string> steps_;
};

struct Library {
  fs::path root = fresh_test_folder("batch-");
  library::LibraryState state = [this] {
    library::LoadedSettings loaded{fail("no settings file in this test"), {}, false};
    loaded.settings.library_folder = root.native();
    return library::LibraryState(std::move(loaded));
  }();
  ~Library() { fs::remove_all(root); }

  library::LibraryPath at(const std::string& relative) { return *library::path_inside(state, relative); }
};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every temporary file is flushed before the first rename; the log's folder is flushed before any
// record is renamed, each folder once, and a blob folder left for later is flushed before all of it.
TEST(BatchWrite, FlushesEveryFileThenRenamesInOrderFlushingEachFolderBeforeTheNext) {
  Library library;
  fs::create_directories(library.root / "blobs");
  auto blobs = platform::Folder::open(library.root / "blobs");
  ASSERT_TRUE(blobs);
  library::sync_later(library.root / "blobs", std::move(*blobs));
  std::vector<library::BatchFile> files = {
      {library.at("changes/dev1/00000001.json"), bytes_of("[log]\n")},
      {library.at("items/a.json"), bytes_of("{a}\n")},
      {library.at("items/b.json"), bytes_of("{b}\n")},
  };
  RecordingSteps steps;
  ASSERT_TRUE(library::write_batch(files, steps));
  auto done = steps.steps();
  std::vector<std::string> creates(done.begin(), done.begin() + 3), flushes(done.begin() + 3, done.begin() + 6);
  EXPECT_EQ(creates, (std::vector<std::string>{"create 00000001.json", "create a.json", "create b.json"}));
  std::sort(flushes.begin(), flushes.end());
  EXPECT_EQ(flushes, (std::vector<std::string>{"flush 00000001.json", "flush a.json", "flush b.json"}));
  EXPECT_EQ(std::vector<std::string>(done.begin() + 6, done.end()),
            (std::vector<std::string>{"sync ?", "rename 00000001.json", "sync 00000001.json", "rename a.json",
                                      "rename b.json", "sync a.json"}));
  EXPECT_EQ(read_text(library.root / "changes/dev1/00000001.json"), "[log]\n");
  EXPECT_EQ(read_text(library.root / "items/a.json"), "{a}\n");
  EXPECT_EQ(names_in(library.root / "items"), (std::vector<std::string>{"a.json", "b.json"}));
  // Nothing is left for later: the next batch flushes no blob folder.
  RecordingSteps again;
  ASSERT_TRUE(library::write_batch(std::span(files).subspan(1, 1), again));
  EXPECT_EQ(again.steps().front(), "create a.json");
  EXPECT_EQ(again.steps()[2], "rename a.json");
}

// A failed step before the renames writes nothing; a failed rename keeps the files before it. No
// temporary file is ever left.
TEST(BatchWrite, AFailureKeepsTheFilesBeforeItAndLeavesNoTemporaryFile) {
  struct Case {
    std::string step;  // a step of FailingSteps, or "rename-2" for the third rename
    std::string error;
    std::vector<std::string> log, a, b;  // contents afterwards
  } cases[] = {
      {"open", "open failed", {}, {"old a"}, {}},
      {"write", "write failed", {}, {"old a"}, {}},
      {"flush", "flush failed", {}, {"old a"}, {}},
      {"rename-0", "rename failed", {}, {"old a"}, {}},
      {"rename-1", "rename failed", {"[log]"}, {"old a"}, {}},
      {"rename-2", "rename failed", {"[log]"}, {"new a"}, {}},
      {"none", "", {"[log]"}, {"new a"}, {"new b"}},
  };
  for (const auto& c : cases) {
    Library library;
    fs::create_directories(library.root / "items");
    fs::create_directories(library.root / "changes/dev1");
    std::ofstream(library.root / "items/a.json") << "old a";
    std::vector<library::BatchFile> files = {
        {library.at("changes/dev1/00000001.json"), bytes_of("[log]")},
        {library.at("items/a.json"), bytes_of("new a")},
        {library.at("items/b.json"), bytes_of("new b")},
    };
    int fail_at = c.step.starts_with("rename-") ? c.step.back() - '0' : -1;
    RecordingSteps recording(fail_at);
    FailingSteps failing(c.step);
    const platform::WriteSteps& steps = fail_at >= 0 || c.step == "none"
                                            ? static_cast<const platform::WriteSteps&>(recording)
                                            : failing;
    auto written = library::write_batch(files, steps);
    EXPECT_EQ(written ? "" : written.error(), c.error) << c.step;
    auto contents = [&](const char* path) {
      return fs::exists(library.root / path) ? std::vector<std::string>{read_text(library.root / path)} : std::vector<std::string>{};
    };
    EXPECT_EQ(contents("changes/dev1/00000001.json"), c.log) << c.step;
    EXPECT_EQ(contents("items/a.json"), c.a) << c.step;
    EXPECT_EQ(contents("items/b.json"), c.b) << c.step;
    for (const char* folder : {"items", "changes/dev1"})
      for (const auto& name : names_in(library.root / folder)) EXPECT_FALSE(name.starts_with('~')) << c.step << ": " << name;
  }
}

// Through the router: one bad path refuses the whole batch before anything is written.
TEST(BatchWrite, TheCommandChecksEveryPathFirst) {
  fs::path root = fresh_test_folder("batch-command-");
  TestApp app;
  library::LoadedSettings loaded{fail("no settings file in this test"), {}, false};
  loaded.settings.library_folder = root.native();
  app.states().manage<library::LibraryState>(std::move(loaded));
  json files = json::array({{{"path", "items/a.json"}, {"text", "a"}}, {{"path", "items/../b.json"}, {"text", "b"}}});
  auto refused = call_command(app, "library_write_texts", {{"files", files}});
  EXPECT_EQ(std::get<Error>(refused.value).text, "not a path inside the library: items/../b.json");
  EXPECT_FALSE(fs::exists(root / "items"));
  files[1]["path"] = "printing/spool/b.json";
  auto written = call_command(app, "library_write_texts", {{"files", files}});
  EXPECT_EQ(std::get<json>(written.value), json(nullptr));
  EXPECT_EQ(read_text(root / "items/a.json"), "a");
  EXPECT_EQ(read_text(root / "printing/spool/b.json"), "b");
  fs::remove_all(root);
}

// A blob's new name is not flushed by its import, whose answer no record names yet; the next write
// below the root flushes the blob folder before it renames anything.
TEST(BatchWrite, ABlobsNewNameIsFlushedBeforeTheNextWriteBelowTheRoot) {
  Library library;
  std::string bytes = "solid cube\n";
  bool read_once = false;
  auto source = [&](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
    if (std::exchange(read_once, true)) return std::size_t{0};
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return bytes.size();
  };
  RecordingSteps importing;
  auto blob = library::import_blob(library.at("blobs"), source, "stl", importing);
  ASSERT_TRUE(blob) << blob.error();
  ASSERT_TRUE(blob->added);
  for (const auto& step : importing.steps()) EXPECT_FALSE(step.starts_with("sync")) << step;
  RecordingSteps writing;
  ASSERT_TRUE(library::write_below(library.at("items/a.json"), bytes_of("{}"), writing));
  EXPECT_EQ(writing.steps(), (std::vector<std::string>{"sync ?", "create a.json", "flush a.json", "rename a.json", "sync a.json"}));
}

// From eight files on a batch flushes its file system once instead of each file, unless the file
// system cannot be flushed so (a file system in user space): then each file is flushed.
TEST(BatchWrite, EightFilesOrMoreFlushTheirFileSystemOnceWhereItCan) {
  for (bool whole : {true, false}) {
    Library library;
    std::vector<std::string> texts(8);
    std::vector<library::BatchFile> files;
    for (int i = 0; i < 8; ++i) {
      texts[i] = "{" + std::to_string(i) + "}";
      files.push_back({library.at("items/r" + std::to_string(i) + ".json"), bytes_of(texts[i])});
    }
    RecordingSteps steps(-1, whole);
    ASSERT_TRUE(library::write_batch(files, steps));
    auto done = steps.steps();
    auto count = [&](std::string_view prefix) {
      return std::count_if(done.begin(), done.end(), [&](const std::string& step) { return step.starts_with(prefix); });
    };
    EXPECT_EQ(count("flush the file system"), whole ? 1 : 0);
    EXPECT_EQ(count("flush r"), whole ? 0 : 8);
    EXPECT_EQ(count("rename"), 8);
    EXPECT_EQ(read_text(library.root / "items/r7.json"), "{7}");
    auto first_rename = std::find_if(done.begin(), done.end(), [](const std::string& step) { return step.starts_with("rename"); });
    EXPECT_TRUE(std::none_of(first_rename, done.end(), [](const std::string& step) { return step.starts_with("flush"); }))
        << "a flush after the first rename";
  }
}

}  // namespace
