// What a request to a printer may be made of, and what each type of printer is asked.
#include <gtest/gtest.h>

#include "edition.h"
#include "printers/allow_lists.h"
#include "printers/checks.h"
#include "printers/exchange.h"

namespace {

using namespace printers;

struct AddressCase {
  const char* url;
  const char* place;  // null: refused
  const char* example_url = nullptr;  // the address of "/api/job"
};

TEST(PrinterAddress, TakesSchemeHostPortAndPathAndNothingMore) {
  const AddressCase cases[] = {
      {"http://192.168.1.30", "192.168.1.30:80", "http://192.168.1.30:80/api/job"},
      {"https://192.168.1.30", "192.168.1.30:443"},
      {"HTTP://Printer.Local:7125", "printer.local:7125", "http://printer.local:7125/api/job"},
      {"http://octopi.local/octoprint/", "octopi.local:80", "http://octopi.local:80/octoprint/api/job"},
      {"http://[fe80::1]:8080", "[fe80::1]:8080"},
      {"http://[::1]", "[::1]:80"},
      {"ftp://192.168.1.30", nullptr},
      {"192.168.1.30", nullptr},
      {"http://", nullptr},
      {"http://:80", nullptr},
      {"http://host:0", nullptr},
      {"http://host:65536", nullptr},
      {"http://host:8o", nullptr},
      {"http://user:pass@host", nullptr},
      {"http://host/a?b=c", nullptr},
      {"http://host/#top", nullptr},
      {"http://host//x", nullptr},
      {"http://host/../x", nullptr},
      {"http://host/%2e%2E/x", nullptr},
      {"http://ho st", nullptr},
      {"http://host\r\nX-Evil: 1", nullptr},
      {"http://-host", nullptr},
      {"http://[fe80::1%25eth0]", nullptr},
  };
  for (const auto& each : cases) {
    auto address = read_address(each.url);
    if (!each.place) {
      EXPECT_FALSE(address) << each.url;
      continue;
    }
    ASSERT_TRUE(address) << each.url;
    EXPECT_EQ(address->place(), each.place) << each.url;
    if (each.example_url) EXPECT_EQ(address->url_of("/api/job"), each.example_url) << each.url;
  }
}

TEST(PrinterRequestParts, MethodsAndHeaderNamesAreTokensAndValuesHoldNoControlButTab) {
  for (const char* token : {"GET", "POST", "PUT", "DELETE", "X-Api-Key", "Print-After-Upload", "x.y_z~!#$%&'*+^`|"})
    EXPECT_TRUE(is_token(token)) << token;
  for (const char* not_token : {"", "GE T", "GET\r\n", "X:Y", "a(b)", "Ä", "x/y", "a\"b", "{x}"})
    EXPECT_FALSE(is_token(not_token)) << not_token;
  for (const char* value : {"", "application/json", "?1", "a\tb", "multipart/form-data; boundary=x", "caf\xc3\xa9"})
    EXPECT_TRUE(is_header_value(value)) << value;
  for (const char* value : {"a\r\nX-Evil: 1", "a\nb", "a\rb", "\x01", "a\x7f"})
    EXPECT_FALSE(is_header_value(value)) << value;
  EXPECT_FALSE(is_header_value(std::string("a\0b", 3)));
}

TEST(PrinterRequestParts, PathsBeginWithASlashAndNeverClimbOrHideAPart) {
  for (const char* path : {"/api/job", "/api/v1/job/7/pause", "/webcam/?action=snapshot", "/api/v1/files/usb/cube%20one.gcode",
                           "/printer/objects/query?print_stats&virtual_sdcard", "/api/v1/files/usb/caf%C3%A9.gcode",
                           "/a/..b/.c/", "/x?next=//y"})
    EXPECT_TRUE(is_safe_path(path)) << path;
  for (const char* path : {"", "api/job", "//x", "/api//job", "/api/%2E%2E/x", "/api/../x", "/api/./x", "/api/%2e/x", "/api/..",
                           "/a%2Fb", "/a%2f..%2fb", "/a%5cb", "/a\\b", "/a#b", "/a b", "/a\tb", "/caf\xc3\xa9", "/a%00b", "/a%0d%0ab",
                           "/a\x7f"})
    EXPECT_FALSE(is_safe_path(path)) << path;
}

struct ListCase {
  const char* type;  // null: no key saved, so the union of the three
  const char* method;
  const char* path;
  bool listed;
};

TEST(PrinterAllowLists, EachTypeIsAskedOnlyWhatItsListHolds) {
  const ListCase cases[] = {
      {"octoprint", "GET", "/api/job", true},
      {"octoprint", "POST", "/api/job", true},
      {"octoprint", "PUT", "/api/job", false},
      {"octoprint", "POST", "/api/files/local", true},
      {"octoprint", "GET", "/api/files/local", false},
      {"octoprint", "POST", "/api/files/local/cube.gcode", false},
      {"octoprint", "GET", "/webcam/?action=snapshot", true},
      {"octoprint", "GET", "/webcam", false},
      {"octoprint", "GET", "/api/job/", false},
      {"octoprint", "GET", "/api/v1/status", false},
      {"prusalink", "GET", "/api/v1/status", true},
      {"prusalink", "GET", "/api/v1/job", true},
      {"prusalink", "GET", "/api/v1/job/7", false},
      {"prusalink", "PUT", "/api/v1/job/7/pause", true},
      {"prusalink", "DELETE", "/api/v1/job/7", true},
      {"prusalink", "DELETE", "/api/v1/files/usb/cube.gcode", false},
      {"prusalink", "PUT", "/api/v1/files/usb/cube.gcode", true},
      {"prusalink", "GET", "/api/v1/cameras/snap", true},
      {"prusalink", "POST", "/api/job", false},
      {"moonraker", "GET", "/printer/objects/query?print_stats&virtual_sdcard", true},
      {"moonraker", "GET", "/printer/objects/queryx", false},
      {"moonraker", "POST", "/printer/print/pause", true},
      {"moonraker", "POST", "/printer/print/resume", true},
      {"moonraker", "POST", "/printer/print/cancel", true},
      {"moonraker", "POST", "/printer/print/start", false},
      {"moonraker", "POST", "/printer/gcode/script?script=G28", false},
      {"moonraker", "POST", "/server/files/upload", true},
      {"moonraker", "GET", "/webcam/?action=snapshot", true},
      {"moonraker", "GET", "/api/job", false},
      {nullptr, "GET", "/api/job", true},
      {nullptr, "PUT", "/api/v1/job/7/resume", true},
      {nullptr, "POST", "/printer/print/cancel", true},
      {nullptr, "GET", "/server/files/list", false},
      {nullptr, "get", "/api/job", false},
      {"spoolman", "GET", "/api/v1/health", true},
      {"spoolman", "GET", "/api/v1/spool", true},
      {"spoolman", "PUT", "/api/v1/spool/12/use", true},
      {"spoolman", "PUT", "/api/v1/spool//use", false},
      {"spoolman", "PUT", "/api/v1/spool/1a/use", false},
      {"spoolman", "PUT", "/api/v1/spool/1/../2/use", false},
      {"spoolman", "PUT", "/api/v1/spool/12/use/x", false},
      {"spoolman", "GET", "/api/v1/filament", false},
      {"spoolman", "GET", "/api/job", false},
      {nullptr, "GET", "/api/v1/spool", false},
      {"bambu", "GET", "/api/job", false},
      {"", "GET", "/api/job", false},
  };
  for (const auto& each : cases) {
    auto type = each.type ? std::optional<std::string_view>(each.type) : std::nullopt;
    EXPECT_EQ(is_listed(type, each.method, each.path), each.listed)
        << (each.type ? each.type : "(none)") << " " << each.method << " " << each.path;
  }
}

TEST(PrinterTimeLimits, TakeMillisecondsAndFallBackToTwoMinutes) {
  using std::chrono::milliseconds;
  struct Case {
    std::optional<std::string> header;
    long long expected;
  };
  const Case cases[] = {
      {"5000", 5000},
      {"+5000", 5000},
      {"300", 300},
      {std::nullopt, 120'000},
      {"", 120'000},
      {"+", 120'000},
      {"0", 120'000},
      {"-5000", 120'000},
      {"5s", 120'000},
      {" 5000", 120'000},
      {"++5000", 120'000},
      {"18446744073709551616", 120'000},  // one past 64 bits
  };
  for (const auto& each : cases)
    EXPECT_EQ(time_limit(each.header), milliseconds(each.expected)) << each.header.value_or("(absent)");
  EXPECT_EQ(time_limit(std::uint64_t{0}), milliseconds(120'000));
  EXPECT_EQ(time_limit(std::uint64_t{18446744073709551615u}), milliseconds::max());
}

TEST(PrinterFailures, CarryTheirKindBeforeTheSentence) {
  EXPECT_EQ(kinded({"x", PrinterFailure::Kind::timeout}), "timeout:x");
  EXPECT_EQ(kinded({"a:b", PrinterFailure::Kind::dns}), "dns:a:b");
  EXPECT_EQ(kinded({"y", PrinterFailure::Kind::refused}), "refused:y");
  EXPECT_EQ(kinded({"z", PrinterFailure::Kind::other}), "other:z");
  EXPECT_EQ(edition::printer_timed_out(300), "The printer did not answer within 0.3 seconds.");
  EXPECT_EQ(edition::printer_timed_out(1000), "The printer did not answer within 1 second.");
  EXPECT_EQ(edition::printer_timed_out(120'000), "The printer did not answer within 120 seconds.");
  EXPECT_EQ(edition::printer_timed_out(600'000), "The printer did not answer within 600 seconds.");
}

}  // namespace
