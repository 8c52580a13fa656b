/*
 * Builds command calls by hand and reads them back through lib::RawRequest. The header test gives
 * each row a call of its own with one header, then asks the plain and the decoding reader for the
 * same lower-case name. The body test asks for the bytes of a raw body and of a JSON one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/call.h"

namespace {

struct HeaderCase {
  const char* sent_name;
  std::string sent_value;
  std::optional<std::string> header;   // as read
  // Absent in the same rows as header: a bad escape or invalid UTF-8 alters the text, not its
  // presence.
  std::optional<std::string> decoded;  // percent-decoded
};

TEST(RawRequest, HeadersCountOnlyAsVisibleAsciiAndDecodeByteWise) {
  // In "%4g%41" the first "%" has one hex digit after it and stays, while "%41" further on still
  // becomes "A".
  const HeaderCase cases[] = {
      {"x-file-name", "Boat%20Hull.stl", "Boat%20Hull.stl", "Boat Hull.stl"},
      {"X-File-Name", "a", "a", "a"},  // names match in any case
      {"x-file-name", "", "", ""},     // present but empty
      {"x-file-name", "tab\there", "tab\there", "tab\there"},
      {"x-file-name", "caf\xc3\xa9", std::nullopt, std::nullopt},  // not visible ASCII: absent
      {"x-file-name", "line\nbreak", std::nullopt, std::nullopt},
      {"x-file-name", "100%", "100%", "100%"},  // "%" without two digits stays
      {"x-file-name", "%4g%41", "%4g%41", "%4gA"},
      {"x-file-name", "%c3%A9", "%c3%A9", "\xc3\xa9"},            // either case of hex digit
      {"x-file-name", "%FF.stl", "%FF.stl", "\xef\xbf\xbd.stl"},  // invalid UTF-8 becomes U+FFFD
      {"x-other", "x", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    lib::CommandCall call{"bambu_upload", Bytes{1, 2}, {{c.sent_name, c.sent_value}}};
    lib::RawRequest request(call);
    EXPECT_EQ(request.header("x-file-name"), c.header) << c.sent_name << ": " << c.sent_value;
    EXPECT_EQ(request.decoded_header("x-file-name"), c.decoded)
        << c.sent_name << ": " << c.sent_value;
  }
}

TEST(RawRequest, BytesAreThereOnlyForARawBody) {
  lib::CommandCall raw{"image_export", Bytes{0x89, 0x50}, {}};
  lib::CommandCall json_call{"image_export", json::object(), {}};
  ASSERT_NE(lib::RawRequest(raw).bytes(), nullptr);
  EXPECT_EQ(lib::RawRequest(raw).bytes()->size(), 2u);
  EXPECT_EQ(lib::RawRequest(json_call).bytes(), nullptr);
}

}  // namespace
