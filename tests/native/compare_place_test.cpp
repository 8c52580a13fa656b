/*
 * Checks that placing a new file over "a.json" never loses a version the page has not read.
 * place() writes the new text to a temporary file and hands library::place_expected() the hash of
 * what the page read, or none where it found no file. A differing file has to survive as a
 * conflicted copy. The WriteSteps subclasses stand between that call and the disk to take away the
 * exchange of names, let a file land at the worst moment or make a rename fail. The parameterized
 * tests run once with the kernel's exchange and once without it, and the outcome has to be the
 * same.
 */
#include "library/compare_place.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>
#include <functional>

#include "failing_steps.h"
#include "scratch_folder.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

// The lowercase hex digest in which the tests state what the page read.
std::string sha256_hex(const std::string& text) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return hex::encode_lower(digest);
}

// The disk's steps, or a file system that cannot exchange two names (as FUSE answers EINVAL).
class NoExchange : public platform::WriteSteps {
 public:
  // Only the exchange is replaced; the other steps are inherited, so files still move on the real
  // disk.
  Result<platform::Exchange> exchange(const platform::Folder&, const std::string&,
                                      const std::string&) const override {
    return platform::Exchange::unsupported;
  }
};

// Runs `land` once, right before the first exchange or no-replace rename: another computer's copy
// reaching the folder between the page's read and the write.
class Landing : public platform::WriteSteps {
 public:
  Landing(const platform::WriteSteps& inner, std::function<void()> land)
      : inner_(inner), land_(std::move(land)) {}
  Result<platform::Exchange> exchange(const platform::Folder& folder, const std::string& a,
                                      const std::string& b) const override {
    // The file lands before the inner step runs, so with NoExchange inside it is already there
    // when the answer "unsupported" comes back.
    land_once();
    return inner_.exchange(folder, a, b);
  }
  Result<bool> rename_new(const platform::Folder& folder, const std::string& from,
                          const std::string& to) const override {
    land_once();
    return inner_.rename_new(folder, from, to);
  }

 private:
  void land_once() const {
    // Emptying land_ before the call makes later steps find nothing to run, so a retry or a
    // fallback to rename_new() does not land the file again.
    if (land_) std::exchange(land_, nullptr)();
  }
  // Held by reference, so the inner steps have to outlive this object.
  const platform::WriteSteps& inner_;
  // The steps are const methods, yet the first of them has to use up the callback.
  mutable std::function<void()> land_;
};

enum class Exchanging { kernel, comparing };

class ComparePlace : public ::testing::TestWithParam<Exchanging> {
 protected:
  void SetUp() override { folder = fresh_test_folder("compare-place-"); }
  void TearDown() override { fs::remove_all(folder); }

  const platform::WriteSteps& steps() const {
    // Static because the function returns a reference to it.
    static const NoExchange no_exchange;
    return GetParam() == Exchanging::kernel ? platform::disk() : no_exchange;
  }

  // Places "new" from a temporary file over "a.json".
  Status place(const lib::ExpectedFile& expected, const platform::WriteSteps& with) {
    write_text(folder / "~a.json.1-1.tmp", "new");
    auto opened = platform::Folder::open(folder);
    // ASSERT_TRUE cannot be used here: it returns without a value, and this method returns a
    // Status.
    EXPECT_TRUE(opened);
    return library::place_expected(*opened, "~a.json.1-1.tmp", "a.json", expected, with);
  }

  fs::path folder;
};

TEST_P(ComparePlace, ReplacesOnlyTheFileReadAndKeepsAnyOtherAsAConflictedCopy) {
  struct Case {
    const char* name;
    std::optional<std::string> there;     // "a.json" before the write
    std::optional<std::string> expected;  // what the page read; none: no file
    std::vector<std::string> names;
    std::string copy;  // "a (conflicted copy).json" afterwards
  } cases[] = {
      {"the file read", "read", "read", {"a.json"}, ""},
      {"another file", "other", "read", {"a (conflicted copy).json", "a.json"}, "other"},
      {"no file, none there", std::nullopt, std::nullopt, {"a.json"}, ""},
      {"no file, one there",
       "other",
       std::nullopt,
       {"a (conflicted copy).json", "a.json"},
       "other"},
      {"the file read has gone", std::nullopt, "read", {"a.json"}, ""},
  };
  // The rows share one folder, so each starts by emptying it; a conflicted copy from the row
  // before would otherwise be listed again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.there) write_text(folder / "a.json", *c.there);
    // The page's side is a hash and not the text. "other" on disk against the hash of "read" is
    // the mismatch that has to produce a copy, and nullopt says that the page saw no file.
    lib::ExpectedFile expected{c.expected ? std::optional(sha256_hex(*c.expected)) : std::nullopt};
    ASSERT_TRUE(place(expected, steps()));
    EXPECT_EQ(read_text(folder / "a.json"), "new");
    // The temporary file has to be gone too. The order of the names counts: a space sorts before a
    // dot, so the conflicted copy is listed first.
    EXPECT_EQ(names_in(folder), c.names);
    if (!c.copy.empty()) {
      EXPECT_EQ(read_text(folder / "a (conflicted copy).json"), c.copy);
    }
  }
}

TEST_P(ComparePlace, AFileLandingRightBeforeThePlacementIsKept) {
  for (bool expecting_a_file : {true, false}) {
    SCOPED_TRACE(expecting_a_file ? "a file read" : "no file read");
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (expecting_a_file) write_text(folder / "a.json", "read");
    // Takes the first copy name, so the landed file has to go to "a (conflicted copy 2).json" and
    // the earlier copy has to keep its text.
    write_text(folder / "a (conflicted copy).json", "earlier copy");
    // With a file expected, the landing overwrites "read" after the page read it; with none
    // expected, it fills a name that was free.
    Landing landing(steps(), [&] { write_text(folder / "a.json", "landed"); });
    lib::ExpectedFile expected{expecting_a_file ? std::optional(sha256_hex("read")) : std::nullopt};
    ASSERT_TRUE(place(expected, landing));
    EXPECT_EQ(read_text(folder / "a.json"), "new");
    EXPECT_EQ(read_text(folder / "a (conflicted copy).json"), "earlier copy");
    EXPECT_EQ(read_text(folder / "a (conflicted copy 2).json"), "landed");
    EXPECT_EQ(names_in(folder).size(), 3u);
  }
}

TEST_P(ComparePlace, AFailedKeepLosesNeitherFile) {
  write_text(folder / "a.json", "other");
  FailingSteps failing("rename");
  // Takes the exchange from one set of steps and the rename from another, so the exchange works as
  // the parameter says while keeping the old file under its copy name fails.
  struct Both : platform::WriteSteps {
    const platform::WriteSteps& exchanging;
    const platform::WriteSteps& renaming;
    Both(const platform::WriteSteps& e, const platform::WriteSteps& r)
        : exchanging(e), renaming(r) {}
    Result<platform::Exchange> exchange(const platform::Folder& f, const std::string& a,
                                        const std::string& b) const override {
      return exchanging.exchange(f, a, b);
    }
    Result<bool> rename_new(const platform::Folder& f, const std::string& from,
                            const std::string& to) const override {
      return renaming.rename_new(f, from, to);
    }
  } both(steps(), failing);
  auto placed = place({sha256_hex("read")}, both);
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error(), "rename failed");
  // Both names hold what they held before the call, so if the exchange had already swapped them,
  // it has to be undone when the rename fails.
  EXPECT_EQ(read_text(folder / "a.json"), "other");
  EXPECT_EQ(read_text(folder / "~a.json.1-1.tmp"), "new");
}

INSTANTIATE_TEST_SUITE_P(KernelAndComparing, ComparePlace,
                         ::testing::Values(Exchanging::kernel, Exchanging::comparing),
                         [](const auto& info) {
                           // Becomes the ending of the test's name, which has to be unique and
                           // made of letters, digits or underscores.
                           return info.param == Exchanging::kernel ? "Exchange" : "Compare";
                         });

TEST(ConflictedCopyName, IsReadAsACopyOfTheRecord) {
  // The first copy carries no number and later ones do; the extension stays at the end in both.
  EXPECT_EQ(library::conflicted_copy_name("abc.json", 1), "abc (conflicted copy).json");
  EXPECT_EQ(library::conflicted_copy_name("abc.json", 12), "abc (conflicted copy 12).json");
}

TEST(FolderExchange, SwapsTwoNamesAndTellsAMissingOne) {
  auto folder = fresh_test_folder("exchange-");
  write_text(folder / "a", "first");
  // A file and a directory trade places, so the result shows an exchange and not a rename over the
  // target.
  fs::create_directory(folder / "b");
  auto opened = platform::Folder::open(folder);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened->exchange("a", "b"), platform::Exchange::done);
  EXPECT_TRUE(fs::is_directory(folder / "a"));
  EXPECT_EQ(read_text(folder / "b"), "first");
  // There is no "c": the answer is a value and not an error, and "b" keeps its content.
  EXPECT_EQ(*opened->exchange("b", "c"), platform::Exchange::missing);
  EXPECT_EQ(read_text(folder / "b"), "first");
  fs::remove_all(folder);
}

}  // namespace
