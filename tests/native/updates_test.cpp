// The updater's parts: versions in the feed's order, minisign signatures made by minisign itself,
// and the unpacking and swap of an install folder, which any failing write, flush or rename leaves
// exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "failing_steps.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scratch_folder.h"
#include "updates/install.h"
#include "updates/signature.h"
#include "updates/versions.h"
#include "zip_writer.h"

namespace {
namespace fs = std::filesystem;
using updates::parse_version;

TEST(Versions, CompareByNumberPartByPartWithAPreReleaseBeforeItsRelease) {
  struct Case {
    const char* older;
    const char* newer;
  };
  const Case cases[] = {
      {"0.6.9", "0.6.10"},          {"0.6.3", "0.7.0"},           {"0.9.9", "1.0.0"},
      {"1.0.0-rc.1", "1.0.0"},      {"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.2", "1.0.0-alpha.10"},
      {"1.0.0-9", "1.0.0-alpha"},   {"1.0.0-beta", "1.0.0-rc.1"},
  };
  for (const auto& c : cases) {
    auto older = parse_version(c.older), newer = parse_version(c.newer);
    ASSERT_TRUE(older && newer) << c.older << " " << c.newer;
    EXPECT_LT(*older, *newer) << c.older << " < " << c.newer;
    EXPECT_GT(*newer, *older) << c.newer << " > " << c.older;
  }
  EXPECT_EQ(*parse_version("0.6.2"), *parse_version("0.6.2"));
  EXPECT_EQ(*parse_version("1.0.0-rc.1"), *parse_version("1.0.0-rc.1"));
}

TEST(Versions, RefuseWhatIsNotMajorMinorPatch) {
  for (const char* text : {"v0.6.3", "0.6", "0.6.3.1", "01.2.3", "0.6.x", "0.6.3-", "0.6.3-a..b", "0.6.3-01", "",
                           " 0.6.3", "0.6.3 ", "0.6.3-rc_1", "-1.0.0"})
    EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
}

// Key pairs and signatures made by minisign in a folder of the test's own.
class Signatures : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fresh_test_folder("signatures-");
    write_text(folder_ / "package.zip", "the bytes of a package\n");
  }

  std::string base64_of(const fs::path& file) { return shell("base64 -w0 '" + file.string() + "'"); }

  std::string key_pair(const std::string& name) {
    run("/usr/bin/minisign", {"-G", "-W", "-p", (folder_ / (name + ".pub")).string(), "-s", (folder_ / (name + ".sec")).string()});
    return base64_of(folder_ / (name + ".pub"));
  }

  std::string sign(const std::string& key, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{"-S", "-s", (folder_ / (key + ".sec")).string(), "-m",
                                       (folder_ / "package.zip").string(), "-t", "corvantile 0.6.3"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    run("/usr/bin/minisign", arguments);
    return base64_of(folder_ / "package.zip.minisig");
  }

  Status verify(const std::string& key, const std::string& signature) {
    auto public_key = updates::read_public_key(key);
    auto read = updates::read_signature(signature);
    if (!public_key || !read) return fail("unreadable");
    auto file = platform::open_for_reading(folder_ / "package.zip");
    if (!file) return fail(file.error());
    return updates::verify(*public_key, *read, *file);
  }

  // The program's output; it must succeed.
  static std::string run(const std::string& program, std::vector<std::string> arguments) {
    platform::ProgramRun run{program, std::move(arguments)};
    auto ran = platform::run_program(run);
    EXPECT_TRUE(ran && ran->exit_code == 0) << (ran ? ran->error_output : ran.error());
    return ran ? ran->output : "";
  }
  static std::string shell(const std::string& line) { return run("/bin/sh", {"-c", line}); }

  fs::path folder_;
};

TEST_F(Signatures, HoldForTheHashedAndTheLegacyFormAndFailForEveryChange) {
  std::string key = key_pair("maker");
  std::string other = key_pair("other");
  EXPECT_TRUE(verify(key, sign("maker")));
  EXPECT_TRUE(verify(key, sign("maker", {"-l"})));

  EXPECT_FALSE(verify(other, sign("maker")));
  std::string signature = sign("maker");

  // The trusted comment edited after signing.
  std::string edited = shell("printf %s '" + signature +
                             "' | base64 -d | sed 's/^trusted comment: .*/trusted comment: corvantile 9.9.9/' | base64 -w0");
  EXPECT_FALSE(verify(key, edited));

  // One byte flipped, and the file cut short.
  std::string original = read_text(folder_ / "package.zip");
  std::string flipped = original;
  flipped[3] ^= 1;
  write_text(folder_ / "package.zip", flipped);
  EXPECT_FALSE(verify(key, signature));
  write_text(folder_ / "package.zip", original.substr(0, original.size() - 1));
  EXPECT_FALSE(verify(key, signature));
  write_text(folder_ / "package.zip", original);
  EXPECT_TRUE(verify(key, signature));
}

TEST_F(Signatures, ReadOnlyTheirOwnFileForms) {
  std::string key = key_pair("maker");
  std::string signature = sign("maker");
  EXPECT_TRUE(updates::read_public_key(key));
  EXPECT_TRUE(updates::read_signature(signature));
  EXPECT_FALSE(updates::read_public_key(signature));
  EXPECT_FALSE(updates::read_signature(key));
  for (const char* text : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK" /* one comment line */})
    EXPECT_FALSE(updates::read_public_key(text) || updates::read_signature(text)) << text;
}

// An install folder <parent>/app with a program, its mark and a resource, and a package for 0.6.3.
class InstallSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = fresh_test_folder("install-swap-");
    install_ = parent_ / "app";
    fs::create_directories(install_ / "occt");
    write_text(install_ / "corvantile", "the installed program");
    write_text(install_ / "corvantile.install", "0.6.2\n");
    write_text(install_ / "occt" / "engine.js", "the installed engine");
    ::chmod((install_ / "corvantile").c_str(), 0755);
    before_ = tree(install_);
    test_zip::write(parent_ / "package.zip", {{"corvantile", "the new program", {}, false, 0100755},
                                              {"corvantile.install", "0.6.3\n"},
                                              {"occt/", "", {}, false, 040755},
                                              {"occt/engine.js", "the new engine"},
                                              {"occt/more/notes.txt", "deeper"}});
  }

  Status install(const platform::WriteSteps& steps) {
    auto staged = updates::StagedFolder::beside(install_);
    if (!staged) return fail(staged.error());
    auto package = platform::open_for_reading(parent_ / "package.zip");
    if (!package) return fail(package.error());
    return updates::install_package(*staged, *package, "0.6.3", steps);
  }

  // Every entry below `folder`: its mode and, for a file, its bytes.
  static std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      struct stat facts {};
      ::lstat(entry.path().c_str(), &facts);
      std::string mode = std::to_string(facts.st_mode & 07777);
      entries[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? mode + " " + read_text(entry.path()) : mode;
    }
    return entries;
  }

  void expect_untouched() {
    EXPECT_EQ(tree(install_), before_);
    EXPECT_EQ(names_in(parent_), (std::vector<std::string>{"app", "package.zip"}));
  }

  fs::path parent_, install_;
  std::map<std::string, std::string> before_;
};

TEST_F(InstallSwap, PutsExactlyThePackageInPlaceWithItsModes) {
  ASSERT_TRUE(install(platform::disk()));
  std::map<std::string, std::string> expected{{"corvantile", "493 the new program"},
                                              {"corvantile.install", "420 0.6.3\n"},
                                              {"occt", "493"},
                                              {"occt/engine.js", "420 the new engine"},
                                              {"occt/more", "493"},
                                              {"occt/more/notes.txt", "420 deeper"}};
  EXPECT_EQ(tree(install_), expected);
  EXPECT_EQ(names_in(parent_), (std::vector<std::string>{"app", "package.zip"}));
}

TEST_F(InstallSwap, LeavesTheInstalledFolderAsItWasWhenAnyStepFails) {
  for (const char* step : {"open", "write", "flush", "rename"}) {
    EXPECT_FALSE(install(FailingSteps(step))) << step;
    expect_untouched();
  }
}

// A file system that cannot exchange two names, whose renames fail from the `failing`-th on.
class RenamingSteps : public platform::WriteSteps {
 public:
  explicit RenamingSteps(int failing) : failing_(failing) {}
  Result<platform::Exchange> exchange(const platform::Folder&, const std::string&, const std::string&) const override {
    return platform::Exchange::unsupported;
  }
  Status rename(const platform::Folder& folder, const std::string& from, const std::string& to) const override {
    if (++renames_ == failing_) return fail("rename failed");
    return WriteSteps::rename(folder, from, to);
  }

 private:
  int failing_;
  mutable int renames_ = 0;
};

TEST_F(InstallSwap, RenamesThroughAnEmptySiblingWhereNamesCannotBeExchangedAndUndoesAHalfDoneSwap) {
  EXPECT_FALSE(install(RenamingSteps(1)));
  expect_untouched();
  EXPECT_FALSE(install(RenamingSteps(2)));
  expect_untouched();
  ASSERT_TRUE(install(RenamingSteps(0)));
  EXPECT_EQ(read_text(install_ / "corvantile"), "the new program");
  EXPECT_EQ(names_in(parent_), (std::vector<std::string>{"app", "package.zip"}));
}

TEST_F(InstallSwap, RefusesAFolderWithoutTheMarkBeforeMakingAnything) {
  fs::remove(install_ / "corvantile.install");
  auto staged = updates::StagedFolder::beside(install_);
  EXPECT_FALSE(staged);
  EXPECT_EQ(names_in(parent_), (std::vector<std::string>{"app", "package.zip"}));
}

}  // namespace
