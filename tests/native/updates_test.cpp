// The updater's parts: versions in the feed's order, minisign signatures made by minisign itself,
// and the unpacking and swap of an install folder, which any failing write, flush or rename leaves
// exactly as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "failing_steps.h"
#include "http.h"
#include "json.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scratch_folder.h"
#include "updates/install.h"
#include "updates/signature.h"
#include "updates/updater.h"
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
  // Number parts compare as numbers, so 0.6.10 follows 0.6.9 although it sorts first as text. In a
  // pre-release, a numeric part comes before a word ("9" before "alpha"), and a shorter list of
  // parts comes before a longer one that starts the same way.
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
  // The refused forms include a leading "v", too few or too many parts, leading zeros (also in a
  // numeric pre-release part), empty pre-release parts, a character outside the allowed set, and
  // spaces at either end.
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

  // Keys and signatures are passed around as base64 of the entire minisign file, comment lines
  // included. The option -w0 keeps the result on one line.
  std::string base64_of(const fs::path& file) { return shell("base64 -w0 '" + file.string() + "'"); }

  // The option -W makes a key without a password, since nobody is there to type one. The secret
  // key stays in the folder under the same name, where sign() looks for it.
  std::string key_pair(const std::string& name) {
    run("/usr/bin/minisign", {"-G", "-W", "-p", (folder_ / (name + ".pub")).string(), "-s", (folder_ / (name + ".sec")).string()});
    return base64_of(folder_ / (name + ".pub"));
  }

  // Each call overwrites package.zip.minisig, so the returned string is the only copy that lasts
  // beyond the next signing. It covers the package's bytes as they are at the moment of the call.
  std::string sign(const std::string& key, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{"-S", "-s", (folder_ / (key + ".sec")).string(), "-m",
                                       (folder_ / "package.zip").string(), "-t", "corvantile 0.6.3"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    run("/usr/bin/minisign", arguments);
    return base64_of(folder_ / "package.zip.minisig");
  }

  // Opens the package anew on every call, so it sees the bytes a test has just written. An
  // unreadable key or signature ends in a failure just like a signature that does not match.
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
    // A failure is recorded here without stopping the test. If the program could not be run at
    // all, the caller gets an empty string.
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
  // The option -l asks minisign for the legacy form, which signs the file's bytes themselves and
  // not their hash.
  EXPECT_TRUE(verify(key, sign("maker", {"-l"})));

  EXPECT_FALSE(verify(other, sign("maker")));
  std::string signature = sign("maker");

  // The trusted comment edited after signing.
  std::string edited = shell("printf %s '" + signature +
                             "' | base64 -d | sed 's/^trusted comment: .*/trusted comment: corvantile 9.9.9/' | base64 -w0");
  // The package and its own signature still match here. Only minisign's second signature, which
  // covers the trusted comment, can expose the edit.
  EXPECT_FALSE(verify(key, edited));

  // One byte flipped, and the file cut short.
  std::string original = read_text(folder_ / "package.zip");
  std::string flipped = original;
  // Changes the space after "the" (0x20) into "!" (0x21), so the length stays the same and only
  // the content differs.
  flipped[3] ^= 1;
  write_text(folder_ / "package.zip", flipped);
  EXPECT_FALSE(verify(key, signature));
  write_text(folder_ / "package.zip", original.substr(0, original.size() - 1));
  EXPECT_FALSE(verify(key, signature));
  // With the first bytes back the same signature holds again, which shows that the two refusals
  // came from the file and not from the signature.
  write_text(folder_ / "package.zip", original);
  EXPECT_TRUE(verify(key, signature));
}

TEST_F(Signatures, ReadOnlyTheirOwnFileForms) {
  std::string key = key_pair("maker");
  std::string signature = sign("maker");
  EXPECT_TRUE(updates::read_public_key(key));
  EXPECT_TRUE(updates::read_signature(signature));
  // Both files are base64 text with a comment line on top, so each reader has to look past that to
  // tell a key from a signature.
  EXPECT_FALSE(updates::read_public_key(signature));
  EXPECT_FALSE(updates::read_signature(key));
  for (const char* text : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK" /* one comment line */})
    EXPECT_FALSE(updates::read_public_key(text) || updates::read_signature(text)) << text;
}

// An install folder <parent>/app with a program, its mark and a resource, and a package for 0.6.3.
class InstallSwap : public ::testing::Test {
 protected:
  // Builds the folder to be replaced and the package that replaces it. The package has entries
  // with and without a mode, and occt/more appears only as part of a file's path, so that folder
  // has to be created without an entry of its own.
  void SetUp() override {
    parent_ = fresh_test_folder("install-swap-");
    install_ = parent_ / "app";
    fs::create_directories(install_ / "occt");
    write_text(install_ / "corvantile", "the installed program");
    write_text(install_ / "corvantile.install", "0.6.2\n");
    write_text(install_ / "occt" / "engine.js", "the installed engine");
    ::chmod((install_ / "corvantile").c_str(), 0755);
    // Taken last, after the program's mode is set, because it is the picture that later
    // comparisons rely on.
    before_ = tree(install_);
    test_zip::write(parent_ / "package.zip", {{"corvantile", "the new program", {}, false, 0100755},
                                              {"corvantile.install", "0.6.3\n"},
                                              {"occt/", "", {}, false, 040755},
                                              {"occt/engine.js", "the new engine"},
                                              {"occt/more/notes.txt", "deeper"}});
  }

  // Performs an update from staging to swap, with every write going through `steps` so that a test
  // can make one fail. The staged folder is a local object, so by the time a test looks at the
  // parent folder its destructor has already run.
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
    // The walk's order does not matter because the map sorts by relative path, which makes two
    // trees comparable with a plain ==.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      struct stat facts {};
      ::lstat(entry.path().c_str(), &facts);
      std::string mode = std::to_string(facts.st_mode & 07777);
      entries[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? mode + " " + read_text(entry.path()) : mode;
    }
    return entries;
  }

  // Looks at the parent as well as the installation, because a staging folder left beside the app
  // would not show in the app's own tree.
  void expect_untouched() {
    EXPECT_EQ(tree(install_), before_);
    EXPECT_EQ(names_in(parent_), (std::vector<std::string>{"app", "package.zip"}));
  }

  fs::path parent_, install_;
  std::map<std::string, std::string> before_;
};

TEST_F(InstallSwap, PutsExactlyThePackageInPlaceWithItsModes) {
  ASSERT_TRUE(install(platform::disk()));
  // Modes appear in decimal: 0755 is 448 + 40 + 5 = 493 and 0644 is 384 + 32 + 4 = 420. The map
  // also has no entry for the old files beyond those the package brings, so nothing is merged.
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
  // All four rounds work on the same folder, so the check at the end of each one also guarantees
  // the starting state of the next.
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
    // Reported as a result and not as an error, which tells the installer to take the way through
    // plain renames.
    return platform::Exchange::unsupported;
  }
  Status rename(const platform::Folder& folder, const std::string& from, const std::string& to) const override {
    // Only the rename whose number equals failing_ fails, and later ones go through, which leaves
    // room for undoing an earlier one. Counting starts at 1, so a value of 0 never matches and no
    // rename fails.
    if (++renames_ == failing_) return fail("rename failed");
    return WriteSteps::rename(folder, from, to);
  }

 private:
  int failing_;
  // Mutable because the steps are handed over as const while the count has to go on.
  mutable int renames_ = 0;
};

TEST_F(InstallSwap, RenamesThroughAnEmptySiblingWhereNamesCannotBeExchangedAndUndoesAHalfDoneSwap) {
  // With 1 the very first rename fails. With 2 one rename has already taken effect, so the
  // installer must reverse it to pass the same check. With 0 the swap runs to its end.
  EXPECT_FALSE(install(RenamingSteps(1)));
  expect_untouched();
  EXPECT_FALSE(install(RenamingSteps(2)));
  expect_untouched();
  ASSERT_TRUE(install(RenamingSteps(0)));
  EXPECT_EQ(read_text(install_ / "corvantile"), "the new program");
  EXPECT_EQ(names_in(parent_), (std::vector<std::string>{"app", "package.zip"}));
}

TEST_F(InstallSwap, RefusesAFolderWithoutTheMarkBeforeMakingAnything) {
  // The mark is what identifies a folder as an installation. Without it the staging is refused,
  // and the unchanged list of names shows that no folder was created before the refusal.
  fs::remove(install_ / "corvantile.install");
  auto staged = updates::StagedFolder::beside(install_);
  EXPECT_FALSE(staged);
  EXPECT_EQ(names_in(parent_), (std::vector<std::string>{"app", "package.zip"}));
}

// The tests' HTTPS server (tests/e2e/support/test_server.mjs) in a node process of its own, with a
// feed that never answers and a package that stops after its first kilobyte.
class StalledServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script is handed to the shell inside double quotes, so it uses only single quotes
    // itself. It reports the server's address, the authority's certificate file and the public key
    // as one line of JSON.
    std::string script =
        "const support = '" CORVANTILE_SOURCE_DIR "/tests/e2e/support/';"
        "const { certificateAuthority } = await import(support + 'certificates.mjs');"
        "const { startTestServer } = await import(support + 'test_server.mjs');"
        "const { signingKeys } = await import(support + 'update_packages.mjs');"
        "const authority = certificateAuthority();"
        "const server = await startTestServer({ tls: authority.issue(), routes: {"
        "  '/updates/linux.json': { stall: true },"
        "  '/package.zip': { body: Buffer.alloc(1 << 20), stall: 1024 } } });"
        "console.log(JSON.stringify({ origin: server.origin, ca: authority.certFile, pubkey: signingKeys().publicBase64 }));"
        "setTimeout(() => process.exit(0), 120000);";
    // Because of exec, node takes the place of the background shell, so the number echoed from $!
    // is node's own process id. That line comes first and the script's JSON second, after node has
    // started up.
    server_ = ::popen(("exec node --input-type=module -e \"" + script + "\" & echo $!").c_str(), "r");
    ASSERT_NE(server_, nullptr);
    char line[4096];
    ASSERT_TRUE(std::fgets(line, sizeof line, server_));
    pid_ = std::stoi(line);
    // Blocks until the server is listening and has printed its line, so no request can come too
    // early.
    ASSERT_TRUE(std::fgets(line, sizeof line, server_));
    facts_ = json::parse(line);
    // The server's certificate comes from an authority made for this run, which the client has to
    // be told about before any request.
    http::trust_only(facts_["ca"].get<std::string>());
  }
  void TearDown() override {
    // The shell ends after its echo, so closing the pipe alone would leave node running until its
    // own timer fires after 120 seconds. The test for a positive id matters because kill() with 0
    // would signal the test's own process group.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (server_) ::pclose(server_);
  }

  // Points an updater at the feed that never answers, with version 0.6.2 and the time limits the
  // test chooses.
  Result<updates::Updater> updater(updates::Limits limits) {
    context::UpdaterConfig config{{facts_["origin"].get<std::string>() + "/updates/linux.json"}, facts_["pubkey"], "passive"};
    return updates::Updater::set_up(config, "0.6.2", limits);
  }

  FILE* server_ = nullptr;
  int pid_ = 0;
  json facts_;
};

TEST_F(StalledServer, EndsAFeedThatDoesNotAnswerAndADownloadThatStallsAtTheirLimits) {
  auto limited = updater({.check = std::chrono::milliseconds(1500), .stall = std::chrono::seconds(2)});
  ASSERT_TRUE(limited) << limited.error();
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(limited->check());
  auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound, a little under the limit of 1,500 ms, shows that the check really waited and
  // did not fail at once, for instance on a refused connection. The upper bound is generous so
  // that a busy machine does not fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(1400));
  EXPECT_LT(waited, std::chrono::seconds(10));

  auto parent = fresh_test_folder("stalled-download-");
  fs::create_directories(parent / "app");
  // The mark is needed for the folder to count as an installation; the failure looked for here is
  // the download's.
  write_text(parent / "app" / "corvantile.install", "0.6.2\n");
  fs::create_directories(parent / "cache");
  // The server announces 1 << 20 = 1,048,576 bytes and stops after 1,024. The signature can stay
  // empty because the download fails before there is a whole package to verify.
  updates::Release release{"0.6.3", std::nullopt, facts_["origin"].get<std::string>() + "/package.zip", {}};
  started = std::chrono::steady_clock::now();
  auto installed = limited->install(release, {parent / "app", parent / "cache"});
  waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("could not be downloaded"), std::string::npos) << installed.error();
  // The speed is averaged over the last seconds, so the first kilobyte holds it up a little longer.
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_LT(waited, std::chrono::seconds(15));
  // A broken-off download leaves neither a staging folder beside the app nor a partial package in
  // the cache.
  EXPECT_EQ(names_in(parent), (std::vector<std::string>{"app", "cache"}));
  EXPECT_EQ(names_in(parent / "cache"), std::vector<std::string>{});
}

}  // namespace
