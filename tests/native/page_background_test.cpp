// The window's first colour: the page's background read from its computed style, kept between runs
// in window.json, the dark look's by default; and which OpenGL renderers are Mesa's software ones.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "lib/page_background.h"
#include "scoped_variable.h"
#include "scratch_folder.h"
#include "shell/drawing.h"
#include "shell/page_background.h"
#include "test_app.h"

namespace {

using shell::Rgb;

// The whole text must match, so even a space at the end is refused. Any rgba() form here gives no
// colour, and a channel above 255 is refused and not clamped.
TEST(PageBackground, ReadsOnlyOpaqueComputedColours) {
  const std::pair<const char*, std::optional<Rgb>> cases[] = {
      {"rgb(7, 7, 14)", Rgb{7, 7, 14}},
      {"rgb(240, 242, 248)", Rgb{240, 242, 248}},
      {"rgb(255, 0, 0)", Rgb{255, 0, 0}},
      {"rgba(0, 0, 0, 0)", std::nullopt},  // before the stylesheet applies
      {"rgba(7, 7, 14, 0.5)", std::nullopt},
      {"rgb(256, 0, 0)", std::nullopt},
      {"rgb(-1, 0, 0)", std::nullopt},
      {"rgb(7, 7)", std::nullopt},
      {"rgb(7, 7, 14) ", std::nullopt},
      {"transparent", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, color] : cases) EXPECT_EQ(shell::computed_color(text), color) << text;
}

// Writing gives lowercase digits, two for each channel, so 7 becomes 07; reading takes either
// case. "#+7070e" has the right length, but its "+7" would pass a number parser that allows a
// sign.
TEST(PageBackground, WritesAndReadsHexColours) {
  EXPECT_EQ(shell::hex_color({7, 7, 14}), "#07070e");
  EXPECT_EQ(shell::hex_color({255, 171, 0}), "#ffab00");
  EXPECT_EQ(shell::parse_hex_color("#F0F2f8"), (Rgb{240, 242, 248}));
  for (const char* text : {"07070e", "#07070", "#07070e0", "#0707zz", "#+7070e", ""})
    EXPECT_EQ(shell::parse_hex_color(text), std::nullopt) << text;
}

TEST(PageBackground, TheDefaultIsTheStylesheetsDarkBackground) {
  std::string css = read_text(std::filesystem::path(CORVANTILE_SOURCE_DIR) / "desktop" / "src" / "styles.css");
  std::smatch first;
  // Takes the first --color-bg in the stylesheet, so the dark look's value has to stay ahead of
  // any other.
  ASSERT_TRUE(std::regex_search(css, first, std::regex("--color-bg: (#[0-9a-f]{6});")));
  EXPECT_EQ(shell::parse_hex_color(first[1].str()), shell::dark_page_background);
}

TEST(PageBackground, KeptForTheNextRunInTheConfigurationFolder) {
  auto home = fresh_test_folder("page-background-");
  // Points the configuration folder at the test's own, so that the user's window.json is neither
  // read nor written.
  ScopedVariable config("XDG_CONFIG_HOME", home.c_str());
  TestApp app;
  auto file = home / "app.corvantile.desktop" / "window.json";
  EXPECT_EQ(lib::stored_page_background(app), std::nullopt);

  lib::keep_page_background(app, {1, 2, 3});
  // A second colour right after the first: the later one must be what remains in the file.
  lib::keep_page_background(app, {240, 242, 248});
  // The file may be written after the call returns, so this waits for the second colour, at most
  // 500 times 10 ms, or 5 seconds.
  for (int waited = 0; read_text(file).find("#f0f2f8") == std::string::npos && waited < 500; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_text(file), "{\n  \"background\": \"#f0f2f8\"\n}");
  EXPECT_EQ(lib::stored_page_background(app), (Rgb{240, 242, 248}));

  // The file is changed behind the program's back, and each read must see the new text and not a
  // remembered colour. The texts are a short colour, a number, an array, broken JSON and an empty
  // file.
  for (const char* text : {"{\"background\": \"#f0f2f\"}", "{\"background\": 15}", "[\"#f0f2f8\"]", "{", ""}) {
    write_text(file, text);
    EXPECT_EQ(lib::stored_page_background(app), std::nullopt) << text;
  }
}

TEST(Drawing, KnowsMesasSoftwareRenderers) {
  // Neither "LLVM" nor "Mesa" is enough to tell: both also occur in the names of hardware
  // renderers in this table.
  const std::pair<const char*, bool> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1660/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& [renderer, software] : cases) EXPECT_EQ(shell::software_renderer(renderer), software) << renderer;
}

}  // namespace
