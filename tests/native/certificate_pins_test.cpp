// The certificates first seen at each printer's address, pinned in a file of the owner's only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "edition.h"
#include "json.h"
#include "printers/certificate_pins.h"
#include "scratch_folder.h"

namespace {

// A view of the string's own bytes and not a copy, so the string has to outlive the call that
// reads it.
std::span<const std::uint8_t> key(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::string first = "first public key", second = "second public key";

TEST(CertificatePins, TakeTheFirstKeyOfAPlaceAndOnlyItUntilForgotten) {
  auto file = fresh_test_folder("pins-") / "config" / "printer-certificates.json";
  printers::CertificatePins pins;
  pins.use_file(file);

  EXPECT_EQ(*pins.take("192.168.1.30:443", key(first)), true);
  EXPECT_EQ(*pins.take("192.168.1.30:443", key(first)), true);
  // A refused key is the value false and not an error, which is why the result can be dereferenced
  // here.
  EXPECT_EQ(*pins.take("192.168.1.30:443", key(second)), false);
  EXPECT_EQ(*pins.take("192.168.1.30:8443", key(second)), true);  // another port is another place

  struct stat facts {};
  ASSERT_EQ(::stat(file.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600u);
  // The entry for port 443 still differs from the one for 8443, which was made from the second
  // key, so the refusal above did not overwrite the first pin.
  EXPECT_EQ(json::parse(read_text(file)),
            (json{{"192.168.1.30:443", "20e6acbadfa22d94e52ae9c985f9bbcbd85e1cf83fdcd215bda4ba793600d094"},
                  {"192.168.1.30:8443", "1c5d3ee4834b214309f0aa661c51609fdcd1b1b8c7a4fe6b272e3f49caca5b1e"}}));

  ASSERT_TRUE(pins.forget("192.168.1.30:443"));
  // Forgetting a place that no longer has an entry succeeds as well.
  ASSERT_TRUE(pins.forget("192.168.1.30:443"));
  EXPECT_EQ(*pins.take("192.168.1.30:443", key(second)), true);
  EXPECT_EQ(*pins.take("192.168.1.30:443", key(first)), false);
  // Forgetting port 443 left the pin of port 8443 in place.
  EXPECT_EQ(*pins.take("192.168.1.30:8443", key(second)), true);
  // The saves leave no temporary file beside the pins.
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"printer-certificates.json"});
}

TEST(CertificatePins, RefuseEveryCertificateWhileTheirFileCannotBeRead) {
  auto file = fresh_test_folder("pins-") / "printer-certificates.json";
  // This parses as JSON but has a number where a text belongs. The take below asks about .31,
  // which has no entry here, and is refused all the same.
  write_text(file, "{\"192.168.1.30:443\": 7}");
  printers::CertificatePins pins;
  pins.use_file(file);
  auto taken = pins.take("192.168.1.31:443", key(first));
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), edition::pins_unreadable("it is not a list of certificates"));
  // The refused take leaves the unreadable file as it was.
  EXPECT_EQ(read_text(file), "{\"192.168.1.30:443\": 7}");
  // Saving a printer's key again forgets its place, which starts the list over.
  ASSERT_TRUE(pins.forget("192.168.1.30:443"));
  EXPECT_EQ(*pins.take("192.168.1.31:443", key(first)), true);

  // Without use_file() there is nowhere to keep a pin, so take() answers an error instead of
  // accepting the key.
  printers::CertificatePins nowhere;
  EXPECT_EQ(nowhere.take("192.168.1.30:443", key(first)).error(),
            edition::pins_unreadable("there is no configuration folder"));
}

}  // namespace
