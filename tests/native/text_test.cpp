/*
 * Checks the text helpers through tables of input and expected output, with bytes written as
 * escapes so that the encoding is explicit. Limits count code points, and damaged input yields a
 * defined result instead of an error.
 */
#include "text.h"

#include <gtest/gtest.h>

namespace {

struct CutCase {
  std::string input;
  std::size_t limit;
  std::string expected;
};

TEST(Text, TakeCharsCountsCharactersNotBytes) {
  // Eighty characters of four bytes each make 320 bytes, so a limit applied to bytes would cut
  // this string.
  std::string four_byte_80;
  for (int i = 0; i < 80; ++i) four_byte_80 += "\xF0\x9F\x98\x80";
  const CutCase cases[] = {
      {"short", 80, "short"},
      {std::string(80, 'a'), 80, std::string(80, 'a')},
      {std::string(81, 'a'), 80, std::string(80, 'a')},
      {four_byte_80, 80, four_byte_80},
      {four_byte_80 + "x", 80, four_byte_80},
      {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},
      {"anything", 0, ""},
      {"e\xCC\x81", 1, "e"},  // a combining mark is a character of its own
  };
  for (const auto& c : cases) EXPECT_EQ(text::take_chars(c.input, c.limit), c.expected) << c.input;
}

TEST(Text, TakePrintableDropsControlCharactersWithoutCountingThem) {
  std::string mixed;
  for (int i = 0; i < 70; ++i) mixed += 'x';
  // The control characters land at 0, 3, 6 and so on up to 87, giving 100 characters with 70
  // printable. If they counted towards the limit of 80, the first 80 would hold 27 of them and
  // only 53 letters would remain.
  for (int i = 0; i < 30; ++i) mixed.insert(static_cast<std::size_t>(i * 3), 1, '\x01');
  const CutCase cases[] = {
      {"\tname\n", 80, "name"},
      {mixed, 80, std::string(70, 'x')},
      {"a\xC2\x85" "b", 80, "ab"},                  // U+0085 is a control character
      {"a\xC2\xA0" "b", 80, "a\xC2\xA0" "b"},       // U+00A0 stays
      {"\x7f" "abc", 2, "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::take_printable(c.input, c.limit), c.expected);
}

TEST(Text, KeepAlnumDashAndHex) {
  EXPECT_EQ(text::keep_alnum_dash("a_b.c d-\xC3\xA9Z9"), "abcd-Z9");
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xAB};
  EXPECT_EQ(hex::encode_lower(bytes), "000fab");
  EXPECT_EQ(hex::encode_lower({}), "");
}

TEST(Text, PercentDecodeAndLossyUtf8) {
  // An escape without two hex digits stays as written. Decoded bytes that are not UTF-8 become
  // replacement characters, one for each of FF and FE.
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"},
      {"%2", "%2"},
      {"100%", "100%"},
      {"%zz1", "%zz1"},
      {"%C3%A9", "\xC3\xA9"},
      {"%FF%FE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%e2%82", "\xEF\xBF\xBD"},  // one truncated sequence gives one replacement
      {"Caf%C3%A9", "Caf\xC3\xA9"},
      {"%G1", "%G1"},
      {"%FF", "\xEF\xBF\xBD"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(text::percent_decode(input), expected) << input;
}

}  // namespace
