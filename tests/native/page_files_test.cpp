// The page's file table: how a request path finds its file, the content types, and the policy
// header that only HTML files get.
#include "context/page_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "context/context.h"
#include "scratch_folder.h"
#include "shell/page_scheme.h"
#include "test_app.h"

namespace {

// Compresses a text with Brotli, the form in which the page table holds its files.
std::vector<std::uint8_t> pack(const std::string& text) {
  std::vector<std::uint8_t> stored(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the room in the buffer and comes back as the number of bytes written. The resize
  // below then drops the unused rest, which would otherwise count as part of the file.
  std::size_t size = stored.size();
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // one.
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, stored.data()));
  stored.resize(size);
  return stored;
}

// A small page: a start file, a script, a stylesheet, a folder with its own index, a page beside it.
struct SmallPage {
  // The map sorts its keys, so the files are in key order whatever the order here, and files[0] is
  // "/about.html".
  std::map<std::string, std::string> texts{
      {"/index.html", "<!doctype html><p>start</p>"},
      {"/assets/app-1a2b3c4d.js", "console.log('app');"},
      {"/assets/app-1a2b3c4d.css", "p{}"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/about.html", "<p>about</p>"},
      {"/data/two words.json", "{}"},
  };
  std::vector<std::vector<std::uint8_t>> stored;
  std::vector<context::PageFile> files;
  std::vector<std::string_view> hashes{"'sha256-AAAA'", "'sha256-BBBB'"};
  context::PageFiles page;

  SmallPage() {
    for (const auto& [key, text] : texts) stored.push_back(pack(text));
    // Both loops walk the same map in the same order, so stored[i] is the packed text of the key
    // at hand.
    std::size_t i = 0;
    // The size given is that of the plain text, not of the packed bytes.
    for (const auto& [key, text] : texts) files.push_back({key, stored[i++], text.size()});
    page = {files, hashes};
  }
};

// A request path and the key of the file it must find.
struct Lookup {
  const char* path;
  const char* key;
};

class PageLookup : public testing::TestWithParam<Lookup> {};

TEST_P(PageLookup, FindsTheFileByThePageRules) {
  SmallPage small;
  auto served = context::serve_page_file(small.page, GetParam().path);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->key, GetParam().key);
  // The body is compared with the plain text, so serving must have unpacked the stored bytes.
  EXPECT_EQ(std::string(served->body.begin(), served->body.end()), small.texts.at(GetParam().key));
}

// A path is decoded once and then tried as a key, as a page and as a folder: "/%61bout" becomes
// "/about" and finds "/about.html". What matches nothing gets the start file, so "/library/models"
// opens the page. "/%2e%2e/about.html" is not resolved to "/about.html" either.
INSTANTIATE_TEST_SUITE_P(
    Paths, PageLookup,
    testing::Values(Lookup{"/", "/index.html"}, Lookup{"", "/index.html"},
                    Lookup{"/assets/app-1a2b3c4d.js", "/assets/app-1a2b3c4d.js"},
                    Lookup{"/assets/app-1a2b3c4d.js/", "/assets/app-1a2b3c4d.js"},  // one trailing slash dropped
                    Lookup{"/assets/app-1a2b3c4d.js//", "/index.html"},             // only one
                    Lookup{"/about", "/about.html"}, Lookup{"/docs", "/docs/index.html"},
                    Lookup{"/docs/", "/docs/index.html"}, Lookup{"/data/two%20words.json", "/data/two words.json"},
                    Lookup{"/%61bout", "/about.html"}, Lookup{"/library/models", "/index.html"},
                    Lookup{"/ASSETS/app-1a2b3c4d.js", "/index.html"},  // keys match exactly
                    Lookup{"/occt-import-js.js", "/index.html"}, Lookup{"/%2e%2e/about.html", "/index.html"}));

TEST(PageLookup, AnswersNothingWithoutAStartFile) {
  SmallPage small;
  std::vector<context::PageFile> no_start{small.files[0]};  // "/about.html" only
  context::PageFiles page{no_start, {}};
  // With no "/index.html" to fall back on, an unknown path has no answer, while "/about" is still
  // found below.
  EXPECT_FALSE(context::serve_page_file(page, "/missing"));
  EXPECT_EQ(context::serve_page_file(page, "/about")->key, "/about.html");
}

TEST(PageLookup, ContentTypesFollowTheFileName) {
  // The type comes from the ending after a dot, so "/html" is plain bytes. An unknown ending such
  // as .bin gets the same type.
  const std::map<std::string, std::string> types{
      {"/index.html", "text/html; charset=utf-8"},        {"/a.js", "text/javascript; charset=utf-8"},
      {"/a.mjs", "text/javascript; charset=utf-8"},       {"/a.css", "text/css; charset=utf-8"},
      {"/a.wasm", "application/wasm"},                    {"/a.json", "application/json"},
      {"/a.svg", "image/svg+xml"},                        {"/a.png", "image/png"},
      {"/a.woff2", "font/woff2"},                         {"/a.bin", "application/octet-stream"},
      {"/html", "application/octet-stream"},              {"/notices/A.txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [key, type] : types) EXPECT_EQ(context::content_type_of(key), type) << key;
}

// Turns a policy header into a map from directive name to its sources, so that tests compare
// policies without regard to the order of directives. For "a b c; d e" it gives a with "b c" and d
// with "e".
std::map<std::string, std::string> directives(const std::string& policy) {
  std::map<std::string, std::string> found;
  std::size_t start = 0;
  while (start < policy.size()) {
    std::size_t end = policy.find("; ", start);
    // The last directive has no "; " after it, so everything up to the end is taken.
    std::string directive = policy.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::size_t space = directive.find(' ');
    found[directive.substr(0, space)] = directive.substr(space + 1);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return found;
}

// Gives the first header with exactly this name. A missing header and an empty one both give an
// empty text.
std::string header(const shell::SchemeResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return "";
}

TEST(PageAnswer, OnlyHtmlFilesGetThePolicyWithTheScriptHashesAddedToScriptSrc) {
  SmallPage small;
  context::AppContext app_context = TestApp::test_context();
  // The context holds a pointer to the page, so small has to outlive its use here.
  app_context.page_files = &small.page;
  std::map<std::string, std::string> configured(app_context.security_policy.begin(), app_context.security_policy.end());

  for (const char* path : {"/", "/docs", "/about"}) {
    // The last argument is the address of the raw answer server. It is empty here, so connect-src
    // must stay as configured.
    auto answer = shell::page_response(app_context, *context::serve_page_file(small.page, path), "");
    EXPECT_EQ(header(answer, "Content-Type"), "text/html; charset=utf-8") << path;
    auto policy = directives(header(answer, "Content-Security-Policy"));
    auto expected = configured;
    // The hashes are added after the configured sources and replace none of them.
    expected["script-src"] += " 'sha256-AAAA' 'sha256-BBBB'";
    // Comparing the whole map also shows that no other directive was changed, added or lost.
    EXPECT_EQ(policy, expected) << path;
    EXPECT_EQ(policy["style-src"], "'self' 'unsafe-inline'");
  }
  for (const char* path : {"/assets/app-1a2b3c4d.js", "/assets/app-1a2b3c4d.css", "/data/two%20words.json"}) {
    // An address is given this time, to show that it does not bring a policy to files that are not
    // HTML.
    auto answer = shell::page_response(app_context, *context::serve_page_file(small.page, path), "http://127.0.0.1:1");
    EXPECT_EQ(header(answer, "Content-Security-Policy"), "") << path;
    EXPECT_NE(header(answer, "Content-Type"), "") << path;
  }
}

TEST(PageAnswer, ConnectSrcNamesExactlyThisRunsRawAnswerServer) {
  SmallPage small;
  context::AppContext app_context = TestApp::test_context();
  app_context.page_files = &small.page;
  auto answer = shell::page_response(app_context, *context::serve_page_file(small.page, "/"), "http://127.0.0.1:43123");
  auto policy = directives(header(answer, "Content-Security-Policy"));
  std::map<std::string, std::string> configured(app_context.security_policy.begin(), app_context.security_policy.end());
  // The address is added whole, port included, after the configured sources.
  EXPECT_EQ(policy["connect-src"], configured["connect-src"] + " http://127.0.0.1:43123");
  EXPECT_EQ(policy["script-src"], configured["script-src"] + " 'sha256-AAAA' 'sha256-BBBB'");
}

TEST(PageAnswer, TheConfiguredPolicyNamesNoLoopbackWebServer) {
  for (const auto& [name, sources] : TestApp::test_context().security_policy) {
    // This also rules out https, which contains the same letters.
    EXPECT_EQ(sources.find("http"), std::string::npos) << name;
    EXPECT_EQ(sources.find("localhost"), std::string::npos) << name;
  }
}

// Builds a script source as a content security policy writes it: the SHA-256 digest in base64,
// within single quotes.
std::string script_hash(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  // The 32 bytes of the digest become 44 characters, and EVP_EncodeBlock adds a zero byte, so 45
  // of the 64 are used.
  unsigned char base64[64];
  int length = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

TEST(EmbeddedPage, HasTheStartFileAndOneHashPerScriptOfItsScripts) {
  const context::PageFiles& page = context::embedded_page();
  std::vector<std::string> expected;
  for (const context::PageFile& file : page.files) {
    auto served = context::serve_page_file(page, file.key);
    ASSERT_TRUE(served) << file.key;
    // A key that was not found as itself could still be answered with the start file, so the key
    // is checked and not only that something came back.
    EXPECT_EQ(served->key, file.key);
    EXPECT_EQ(served->body.size(), file.size);
    // The hash is taken over the unpacked script, the bytes that a browser hashes.
    if (file.key.ends_with(".js")) expected.push_back(script_hash(served->body));
  }
  EXPECT_EQ(context::serve_page_file(page, "/")->key, "/index.html");
  std::vector<std::string> hashes(page.script_hashes.begin(), page.script_hashes.end());
  // Sorting both lists makes their order irrelevant, but a missing, extra or repeated hash still
  // fails.
  std::sort(hashes.begin(), hashes.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hashes, expected);
}

// The program carries the page folder as the build left it, the notices written into it after the
// program's first link included; the STEP engine's folder is served from beside the program instead.
TEST(EmbeddedPage, HoldsThePageFolderAsBuilt) {
  const std::filesystem::path folder = CORVANTILE_PAGE_DIST;
  std::map<std::string, std::string> built;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Gives the path the form of a table key: relative to the page folder, with forward slashes
    // and one in front.
    std::string key = "/" + entry.path().lexically_relative(folder).generic_string();
    if (entry.is_regular_file() && !key.starts_with("/occt/")) built[key] = read_text(entry.path());
  }
  // If the notices were missing from the folder as well as from the program, the comparison below
  // would still pass.
  ASSERT_TRUE(built.contains("/notices/THIRD-PARTY-NOTICES.txt"));
  std::map<std::string, std::string> embedded;
  const context::PageFiles& page = context::embedded_page();
  for (const context::PageFile& file : page.files) {
    auto served = context::serve_page_file(page, file.key);
    ASSERT_TRUE(served) << file.key;
    embedded[std::string(file.key)] = std::string(served->body.begin(), served->body.end());
  }
  auto keys = [](const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [key, bytes] : files) names.push_back(key);
    return names;
  };
  // Names are compared first, so a difference shows as a list of files. It must hold before the
  // next line, where embedded[key] would otherwise add an empty entry for a missing file.
  ASSERT_EQ(keys(embedded), keys(built));
  // EXPECT_TRUE keeps the contents of a differing file out of the test output, which then names
  // just the file.
  for (const auto& [key, bytes] : built) EXPECT_TRUE(embedded[key] == bytes) << key << " differs from the page folder";
}

}  // namespace
