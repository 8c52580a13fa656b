// The STEP engine's scheme: exactly its two files, from the resource folder's "occt" folder.
#include "occt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "log_capture.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a resource folder of its own, with both engine files in "occt" and one file
// outside it that must not be served.
class OcctScheme : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    resources_ = fs::temp_directory_path() / ("corvantile-occt-" + std::to_string(::getpid()));
    // A process that ended early may have left a folder under the same id.
    fs::remove_all(resources_);
    fs::create_directories(resources_ / "occt");
    std::ofstream(resources_ / "occt" / "occt-import-js.js") << "var occtimportjs;";
    // The length is given because the text starts with a zero byte: without it the string would
    // end there and the file would be empty.
    std::ofstream(resources_ / "occt" / "occt-import-js.wasm") << std::string("\0asm", 4);
    std::ofstream(resources_ / "secret.txt") << "not served";
  }
  void TearDown() override { fs::remove_all(resources_); }

  fs::path resources_;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// The whole header list is compared, so a 404 with a content type or a cache rule would fail too.
void expect_not_found(const shell::SchemeResponse& answer, std::string_view path) {
  EXPECT_EQ(answer.status, 404) << path;
  EXPECT_EQ(answer.headers, (Headers{{"Access-Control-Allow-Origin", "*"}})) << path;
  EXPECT_TRUE(answer.body.empty()) << path;
}

TEST_F(OcctScheme, ServesTheTwoFilesWithTheirTypeAndHeadersInOrder) {
  struct Case {
    const char* path;
    const char* type;
    std::string body;
  };
  // The path may start with no slash, one or two; all three name the same file.
  for (const Case& c : {Case{"/occt-import-js.js", "text/javascript", "var occtimportjs;"},
                        Case{"//occt-import-js.js", "text/javascript", "var occtimportjs;"},
                        Case{"occt-import-js.js", "text/javascript", "var occtimportjs;"},
                        Case{"/occt-import-js.wasm", "application/wasm", std::string("\0asm", 4)}}) {
    auto answer = occt::serve(c.path, resources_);
    EXPECT_EQ(answer.status, 200) << c.path;
    // Headers are a vector of pairs, so this comparison also fixes their order.
    EXPECT_EQ(answer.headers, (Headers{{"Content-Type", c.type},
                                       {"Access-Control-Allow-Origin", "*"},
                                       {"Cache-Control", "no-store"}}))
        << c.path;
    EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), c.body) << c.path;
  }
}

TEST_F(OcctScheme, AnswersNotFoundForEveryOtherNameAndLogsNothing) {
  LogCapture log("occt");
  // Names are compared as they arrive: %2E is not decoded, a query is not cut off, and case
  // counts. "/../secret.txt" would reach a real file if the path were followed.
  for (const char* path : {"/", "", "/occt/occt-import-js.js", "/OCCT-IMPORT-JS.JS", "/occt-import-js.js/",
                           "/occt-import-js%2Ejs", "/occt-import-js.js?x=1", "/../secret.txt", "/secret.txt",
                           "/./occt-import-js.js", "/occt-import-js.wasm.map"})
    expect_not_found(occt::serve(path, resources_), path);
  EXPECT_TRUE(log.lines().empty());
}

// Without a folder there is nothing to open, and the answer is the same 404 as for an unknown
// name.
TEST_F(OcctScheme, AnswersNotFoundWithoutAResourceFolder) {
  expect_not_found(occt::serve("/occt-import-js.js", std::nullopt), "no folder");
}

// Unlike an unknown name, an engine file that cannot be read leaves a warning with the system's
// reason, though the caller sees the same 404.
TEST_F(OcctScheme, AMissingOrUnreadableFileIsLoggedAndNotFound) {
  fs::remove(resources_ / "occt" / "occt-import-js.wasm");
  fs::remove(resources_ / "occt" / "occt-import-js.js");
  fs::create_directory(resources_ / "occt" / "occt-import-js.js");  // unreadable as a file, even for root
  LogCapture log("occt");
  // The missing file is asked for first, and the log lines below are expected in that order.
  expect_not_found(occt::serve("/occt-import-js.wasm", resources_), "missing");
  expect_not_found(occt::serve("/occt-import-js.js", resources_), "a folder");
  auto lines = log.lines();
  // Stops the test here if a line is missing, before lines[0] and lines[1] are read.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "corvantile_lib::occt warning STEP reader engine file occt-import-js.wasm: No such file or directory");
  EXPECT_EQ(lines[1], "corvantile_lib::occt warning STEP reader engine file occt-import-js.js: Is a directory");
}

}  // namespace
