// The one installed family a page's font stack is drawn in, found through fontconfig, with
// "system-ui" read as the desktop's interface font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fonts.h"
#include "shell/page_font.h"
#include "test_app.h"

namespace {

constexpr const char* missing = "No Such Family 7f3c";

class InterfaceFontApp : public TestApp {
 public:
  explicit InterfaceFontApp(std::string family) : family_(std::move(family)) {}
  std::string interface_font_family() const override { return family_; }

 private:
  std::string family_;
};

TEST(PageFont, FindsInstalledFamiliesAndFontconfigsChoiceForGenericNames) {
  auto sans = platform::fonts::drawn_family("sans-serif");
  ASSERT_TRUE(sans.has_value());
  EXPECT_EQ(platform::fonts::drawn_family(*sans), sans);
  EXPECT_EQ(platform::fonts::drawn_family("SANS-SERIF"), sans);
  EXPECT_EQ(platform::fonts::drawn_family(missing), std::nullopt);
  EXPECT_TRUE(platform::fonts::drawn_family("monospace").has_value());
}

TEST(PageFont, AnswersTheFirstFamilyOfTheStackThatIsInstalled) {
  std::string sans = platform::fonts::drawn_family("sans-serif").value();
  std::string mono = platform::fonts::drawn_family("monospace").value();
  InterfaceFontApp desktop(mono);
  InterfaceFontApp no_interface_font("");
  InterfaceFontApp missing_interface_font(missing);
  const struct {
    const char* name;
    InterfaceFontApp& app;
    std::vector<std::string> families;
    std::string answer;
  } cases[] = {
      {"system-ui is the interface font", desktop, {missing, "system-ui", "sans-serif"}, mono},
      {"no interface font", no_interface_font, {"system-ui", "sans-serif"}, sans},
      {"an interface font not installed", missing_interface_font, {"system-ui", "-apple-system", "sans-serif"}, sans},
      {"an installed family named", desktop, {missing, sans, "monospace"}, sans},
      {"none installed", desktop, {missing, "-apple-system"}, ""},
      {"an empty stack", desktop, {}, ""},
  };
  for (const auto& [name, app, families, answer] : cases) EXPECT_EQ(shell::page_font_family(app, families), answer) << name;
}

}  // namespace
