/*
 * Tests the tray icon and the notifications without a desktop. DesktopApp stands in for the
 * application and records what the library asks of it: the tray's specification, its menu and
 * tooltip, the shown window and the notices. Tests first call lib::build_tray where they need an
 * icon, then go either straight to the library function or through call_command, which also covers
 * the decoding of JSON arguments and the form of the answer. Switches on the fakes make the menu
 * or the notification fail, so that the error's way back to the caller can be checked.
 */
#include <gtest/gtest.h>

#include "lib/tray.h"
#include "test_app.h"

namespace {

class FakeTray : public shell::TrayIcon {
 public:
  std::vector<shell::TrayItem> menu;
  std::string tooltip = "Corvantile";
  // While set, set_menu() fails and leaves the recorded menu as it was.
  bool menu_fails = false;
  Status set_menu(const std::vector<shell::TrayItem>& items) override {
    if (menu_fails) return fail("the menu could not be made");
    menu = items;
    return done();
  }
  Status set_tooltip(const std::string& text) override {
    tooltip = text;
    return done();
  }
};

// The fake desktop. Its icon exists only after build_tray() has run, and the tests read the
// recorded fields directly.
class DesktopApp : public TestApp {
 public:
  using TestApp::TestApp;
  std::optional<shell::TrayIconSpec> built;
  std::unique_ptr<FakeTray> icon;
  int shown = 0;
  std::vector<std::pair<std::string, std::string>> notices;
  std::string notice_error;

  Status build_tray(shell::TrayIconSpec spec) override {
    built = std::move(spec);
    icon = std::make_unique<FakeTray>();
    return done();
  }
  shell::TrayIcon* tray(std::string_view id) override {
    // Gives null before the tray is built and for an id other than "main".
    return icon && id == "main" ? icon.get() : nullptr;
  }
  void show_main_window() override { ++shown; }
  Status show_notice(const std::string& title, const std::string& body) override {
    // An empty text means success; otherwise the text becomes the error and no notice is recorded.
    if (!notice_error.empty()) return fail(notice_error);
    notices.emplace_back(title, body);
    return done();
  }
};

std::string chars(std::size_t count, const char* character = "a") {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += character;
  return out;
}

// Flattens a menu to one string per item, so that order, separators and the disabled state can be
// compared in one go.
std::vector<std::string> labels(const std::vector<shell::TrayItem>& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu)
    out.push_back(item.separator ? "---" : item.id + (item.enabled ? "" : " (off)"));
  return out;
}

TEST(Tray, TheIconStartsWithOpenAloneAndOpenShowsTheWindow) {
  DesktopApp app;
  ASSERT_TRUE(lib::build_tray(app).ok());
  ASSERT_TRUE(app.built);
  EXPECT_EQ(app.built->id, "main");
  EXPECT_EQ(app.built->tooltip, "Corvantile");
  EXPECT_EQ(app.built->icon_png, *app.context().default_window_icon);
  ASSERT_EQ(app.built->menu.size(), 1u);
  EXPECT_EQ(app.built->menu[0].label, "Open Corvantile");
  // A click on a printer line must do nothing. Both clicks come before the count is checked, so a
  // total of 1 means that only "open" showed the window.
  app.built->on_menu_item(app, "printer-0");
  app.built->on_menu_item(app, "open");
  EXPECT_EQ(app.shown, 1);
}

TEST(Tray, WithoutAWindowIconThereIsNoTrayAndNoError) {
  // The context from test_context() is shared between tests, so the icon is taken out of a copy.
  static const context::AppContext iconless = [] {
    context::AppContext context = TestApp::test_context();
    context.default_window_icon.reset();
    return context;
  }();
  DesktopApp app(iconless);
  EXPECT_TRUE(lib::build_tray(app).ok());
  EXPECT_FALSE(app.built);
}

TEST(Tray, PrinterLinesFillTheMenuAndTheTooltip) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string tooltip;
  };
  // The limit of 120 characters includes the heading and the line feeds: 10 + 51 + 51 + 8 = 120
  // just fits, and a further "d" would make 122. In the stopping case the first line gives 10 + 81
  // = 91 and the second would give 132. The "c" after it would fit at 93 but is left out as well,
  // because adding ends at the first line that is too long.
  const Case cases[] = {
      {"none", {}, "Corvantile"},
      {"exactly 120",
       {chars(50), chars(50, "b"), chars(7, "c")},
       "Corvantile\n" + chars(50) + "\n" + chars(50, "b") + "\n" + chars(7, "c")},
      {"a fourth line passes 120",
       {chars(50), chars(50, "b"), chars(7, "c"), "d"},
       "Corvantile\n" + chars(50) + "\n" + chars(50, "b") + "\n" + chars(7, "c")},
      {"stops at the first line that passes",
       {chars(80), chars(40, "b"), "c"},
       "Corvantile\n" + chars(80)},
      {"a long line is cut to 80", {chars(100, "é")}, "Corvantile\n" + chars(80, "é")},
      {"an empty line adds a line feed", {""}, "Corvantile\n"},
  };
  for (const auto& c : cases) {
    DesktopApp app;
    ASSERT_TRUE(lib::build_tray(app).ok());
    ASSERT_TRUE(lib::tray_printers(app, c.lines).ok()) << c.what;
    EXPECT_EQ(app.icon->tooltip, c.tooltip) << c.what;
  }
}

TEST(Tray, ThirteenLinesGiveTwelveDisabledItemsASeparatorAndOpen) {
  DesktopApp app;
  ASSERT_TRUE(lib::build_tray(app).ok());
  std::vector<std::string> lines;
  // One line more than the menu takes: the items run from printer-0 to printer-11 and the
  // thirteenth line is dropped.
  for (int i = 0; i < 13; ++i) lines.push_back("Printer " + std::to_string(i) + ": idle");
  auto answer = call_command(app, "tray_printers", {{"lines", lines}});
  ASSERT_EQ(std::get<json>(answer.value), json(nullptr));
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) expected.push_back("printer-" + std::to_string(i) + " (off)");
  expected.push_back("---");
  expected.push_back("open");
  EXPECT_EQ(labels(app.icon->menu), expected);
  EXPECT_EQ(app.icon->menu[11].label, "Printer 11: idle");
}

TEST(Tray, WithoutATrayOrWithAFailingMenu) {
  // TestApp has no tray of its own, and the command still answers with null and not with an error.
  TestApp no_tray;
  EXPECT_EQ(std::get<json>(call_command(no_tray, "tray_printers", {{"lines", {"a"}}}).value),
            json(nullptr));
  DesktopApp app;
  ASSERT_TRUE(lib::build_tray(app).ok());
  app.icon->menu_fails = true;
  auto answer = call_command(app, "tray_printers", {{"lines", {"a"}}});
  EXPECT_EQ(std::get<Error>(answer.value).text, "the menu could not be made");
  // The tooltip still has its starting text, so a failing menu leaves it unchanged.
  EXPECT_EQ(app.icon->tooltip, "Corvantile");
  // One number among the strings is enough to refuse the whole argument.
  auto bad = call_command(app, "tray_printers", {{"lines", {"a", 1}}});
  EXPECT_TRUE(std::get<Error>(bad.value).text.starts_with(
      "invalid args `lines` for command `tray_printers`: "));
}

TEST(Notices, TitleAndBodyAreCutByCharacters) {
  struct Case {
    std::string title, body, shown_title, shown_body;
  };
  const std::string astral = "\U0001F5A8";  // one character, four bytes
  // Title and body have separate limits of 80 and 300 characters. Line feeds and markup pass
  // through unchanged, and an empty title is allowed.
  const Case cases[] = {
      {chars(81), chars(301), chars(80), chars(300)},
      {chars(80), chars(300), chars(80), chars(300)},
      {chars(90, astral.c_str()), chars(310, astral.c_str()), chars(80, astral.c_str()),
       chars(300, astral.c_str())},
      {"", "two\nlines <b>&amp;</b>", "", "two\nlines <b>&amp;</b>"},
  };
  for (const auto& c : cases) {
    DesktopApp app;
    auto answer = call_command(app, "notice_show", {{"title", c.title}, {"body", c.body}});
    ASSERT_EQ(std::get<json>(answer.value), json(nullptr));
    ASSERT_EQ(app.notices.size(), 1u);
    EXPECT_EQ(app.notices[0].first, c.shown_title);
    EXPECT_EQ(app.notices[0].second, c.shown_body);
  }
}

TEST(Notices, AFailureNamesTheFacilitysError) {
  DesktopApp app;
  app.notice_error = "Could not connect: No such file or directory";
  auto answer = call_command(app, "notice_show", {{"title", "t"}, {"body", "b"}});
  EXPECT_EQ(std::get<Error>(answer.value).text,
            "The notification could not be shown: Could not connect: No such file or directory");
  // Sends raw bytes where the command expects JSON with named keys. The first key looked up is the
  // title, so that is the one the message names.
  lib::CommandCall raw{"notice_show", Bytes{1}, {}};
  std::optional<lib::Answer> rejected;
  // Calls the handler directly because call_command() can only send JSON. The answer is read
  // straight after the call, which relies on the callback having run by then.
  lib::invoke_handler(app, raw, [&](lib::Answer a) { rejected = std::move(a); });
  EXPECT_EQ(std::get<Error>(rejected->value).text,
            "invalid args `title` for command `notice_show`: command notice_show expected a value "
            "for key title but "
            "the IPC call used a bytes payload");
}

}  // namespace
