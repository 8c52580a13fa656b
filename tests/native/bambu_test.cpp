// The LAN-mode printer protocol apart from any connection: MQTT packets as bytes, the reader's cap,
// the sentences of refused connections, the reports read and merged, serial numbers, upload names,
// and the keep-alive timing and a session's end on clocks of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bambu/mqtt.h"
#include "bambu/reports.h"
#include "bambu/rules.h"
#include "bambu/session.h"
#include "edition.h"
#include "scoped_variable.h"

namespace {

using namespace bambu;
using namespace std::chrono_literals;

// Takes ints so that hex values and character literals can stand in one list; each is cut down to
// a byte.
Bytes bytes_of(std::initializer_list<int> values) {
  Bytes out;
  for (int value : values) out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

// Feeds one whole packet. A function that returns a value can't use ASSERT, so a missing packet is
// recorded as a failure and a disconnect is returned instead of reading an empty optional.
mqtt::Packet read_one(const Bytes& bytes) {
  mqtt::Reader reader;
  EXPECT_TRUE(reader.feed(bytes));
  auto packet = reader.next();
  EXPECT_TRUE(packet.has_value());
  return packet ? *packet : mqtt::Packet{mqtt::Type::disconnect};
}

TEST(BambuMqtt, RemainingLengthsTakeOneToFourBytes) {
  struct Case {
    std::size_t length;
    Bytes encoded;
  };
  // Each byte carries seven bits, lowest first, and its high bit says that another follows. So 128
  // is 0x80 0x01, or 0 + 1 × 128. The lengths sit on both sides of each step to a longer form, up
  // to 128^4 - 1, the most that four bytes can hold.
  const Case cases[] = {
      {0, bytes_of({0x00})},
      {127, bytes_of({0x7F})},
      {128, bytes_of({0x80, 0x01})},
      {16'383, bytes_of({0xFF, 0x7F})},
      {16'384, bytes_of({0x80, 0x80, 0x01})},
      {2'097'151, bytes_of({0xFF, 0xFF, 0x7F})},
      {268'435'455, bytes_of({0xFF, 0xFF, 0xFF, 0x7F})},
  };
  for (const Case& each : cases) EXPECT_EQ(mqtt::remaining_length(each.length), each.encoded) << each.length;
}

TEST(BambuMqtt, TheReaderTakesLengthsUpToTheCapAndRefusesLargerOnesAtTheHeader) {
  struct Case {
    Bytes header;  // a PUBLISH's fixed header
    bool taken;
    mqtt::ReadFailure::Kind kind = mqtt::ReadFailure::Kind::too_large;
  };
  // 0x80 0x80 0x40 is 64 × 16,384 = 1,048,576, the largest length taken; 0x81 in the first place
  // adds the one byte too many. In the last row the fourth length byte still announces another,
  // which makes it malformed rather than too large.
  const Case cases[] = {
      {bytes_of({0x30, 0x80, 0x80, 0x40}), true},                       // 1 MiB
      {bytes_of({0x30, 0x81, 0x80, 0x40}), false},                      // 1 MiB + 1
      {bytes_of({0x30, 0xFF, 0xFF, 0x7F}), false},                      // 2,097,151
      {bytes_of({0x30, 0xFF, 0xFF, 0xFF, 0x7F}), false},                // 268,435,455
      {bytes_of({0x30, 0xFF, 0xFF, 0xFF, 0xFF}), false, mqtt::ReadFailure::Kind::malformed},  // a fifth length byte
  };
  for (const Case& each : cases) {
    mqtt::Reader reader;
    auto fed = reader.feed(each.header);
    // No body has been sent yet, so the refusal must come from feed itself on the announced
    // length, before anything is gathered for it.
    ASSERT_EQ(fed.ok(), each.taken) << each.header.size();
    if (!each.taken) {
      EXPECT_EQ(fed.failure().kind, each.kind);
      EXPECT_EQ(fed.failure().text, each.kind == mqtt::ReadFailure::Kind::too_large
                                        ? std::string(edition::bambu_message_too_large)
                                        : edition::bambu_malformed);
      // Spent: more bytes change nothing and grow nothing.
      EXPECT_FALSE(reader.feed(Bytes(64 * 1024, 0)));
      EXPECT_LE(reader.held(), 64u * 1024);
    }
  }
}

TEST(BambuMqtt, APacketCutIntoPiecesComesOutWholeAndTheBufferGrowsOnlyWithWhatArrived) {
  // The topic adds 16 bytes and its length 2, so the packet announces 300,018 bytes and is 300,022
  // long with its 4-byte header. It arrives in 301 pieces, the last of 22 bytes.
  std::string payload(300'000, 'x');
  Bytes packet = mqtt::encode_publish("device/S1/report", payload);
  mqtt::Reader reader;
  for (std::size_t at = 0; at < packet.size(); at += 1000) {
    std::size_t end = std::min(packet.size(), at + 1000);
    ASSERT_TRUE(reader.feed(std::span(packet).subspan(at, end - at)));
    if (end < packet.size()) {
      EXPECT_FALSE(reader.next().has_value());
      // Ties the buffer to the bytes received, with room for doubling: after the first piece it
      // may hold at most 2,064, though the header has already announced 300,018.
      EXPECT_LE(reader.held(), 2 * end + 64);
    }
  }
  auto whole = reader.next();
  ASSERT_TRUE(whole.has_value());
  auto incoming = mqtt::interpret(*whole);
  ASSERT_TRUE(incoming);
  const auto& publish = std::get<mqtt::Publish>(*incoming);
  EXPECT_EQ(publish.topic, "device/S1/report");
  EXPECT_EQ(publish.payload, payload);
  // A publish at QoS 0 carries no packet id, so there is nothing to acknowledge.
  EXPECT_FALSE(publish.packet_id.has_value());
}

TEST(BambuMqtt, SeveralPacketsInOneReadComeOutInOrder) {
  // A PINGRESP of 2 bytes, a CONNACK of 4 and a SUBACK of 5, back to back. Each call to next must
  // take exactly its own packet and leave the rest in place.
  Bytes bytes = bytes_of({0xD0, 0x00, 0x20, 0x02, 0x00, 0x00, 0x90, 0x03, 0x00, 0x01, 0x00});
  mqtt::Reader reader;
  ASSERT_TRUE(reader.feed(bytes));
  EXPECT_EQ(reader.next()->type, mqtt::Type::pingresp);
  EXPECT_EQ(reader.next()->type, mqtt::Type::connack);
  EXPECT_EQ(reader.next()->type, mqtt::Type::suback);
  EXPECT_FALSE(reader.next().has_value());
}

TEST(BambuMqtt, MalformedPacketsAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // In the topic case a length of 9 is followed by only 2 bytes. In the QoS 1 case the 3 bytes are
  // used up by the topic and its length, leaving none for the id.
  const Case cases[] = {
      {"type 0xF0", bytes_of({0xF0, 0x00})},
      {"type 0", bytes_of({0x00, 0x00})},
      {"a CONNECT from the server", bytes_of({0x10, 0x00})},
      {"a topic length past the packet", bytes_of({0x30, 0x04, 0x00, 0x09, 'a', 'b'})},
      {"a topic length cut in half", bytes_of({0x30, 0x01, 0x00})},
      {"QoS 1 without its packet id", bytes_of({0x32, 0x03, 0x00, 0x01, 't'})},
      {"QoS 3", bytes_of({0x36, 0x05, 0x00, 0x01, 't', 0x00, 0x01})},
      {"a CONNACK of three bytes", bytes_of({0x20, 0x03, 0x00, 0x00, 0x00})},
  };
  for (const Case& each : cases) {
    mqtt::Reader reader;
    auto fed = reader.feed(each.bytes);
    // A refusal counts from either stage: feed may reject the header, or interpret the finished
    // packet. Only the second has its text checked here.
    bool refused = !fed;
    if (fed) {
      auto packet = reader.next();
      ASSERT_TRUE(packet.has_value()) << each.what;
      auto incoming = mqtt::interpret(*packet);
      refused = !incoming;
      if (refused) {
        EXPECT_EQ(incoming.failure().text, edition::bambu_malformed) << each.what;
      }
    }
    EXPECT_TRUE(refused) << each.what;
  }
}

TEST(BambuMqtt, AQos1PublishGivesItsPacketIdForThePuback) {
  // 0x32 is a publish at QoS 1. Its 6 bytes are the topic's length (2), the topic (1), the id (2)
  // and the payload (1). The id is sent high byte first, and the PUBACK must repeat it in that
  // order.
  auto incoming = mqtt::interpret(read_one(bytes_of({0x32, 0x06, 0x00, 0x01, 't', 0x12, 0x34, '{'})));
  ASSERT_TRUE(incoming);
  const auto& publish = std::get<mqtt::Publish>(*incoming);
  EXPECT_EQ(publish.packet_id, 0x1234);
  EXPECT_EQ(publish.payload, "{");
  EXPECT_EQ(mqtt::encode_puback(*publish.packet_id), bytes_of({0x40, 0x02, 0x12, 0x34}));
}

TEST(BambuMqtt, TheClientsPacketsAreWrittenByTheProtocol) {
  Bytes connect = mqtt::encode({"corvantile-0a1b2c3d", "bblp", "12345678", 60});
  // 0x2F is 47: 10 bytes of variable header, then 2 + 19 for the client id, 2 + 4 for the user and
  // 2 + 8 for the password. The flags 0xC2 stand for user name, password and clean session, and
  // 0x3C is the 60-second keep-alive.
  Bytes expected = bytes_of({0x10, 0x2F, 0x00, 0x04, 'M', 'Q', 'T', 'T', 0x04, 0xC2, 0x00, 0x3C, 0x00, 0x13});
  for (char c : std::string("corvantile-0a1b2c3d")) expected.push_back(static_cast<std::uint8_t>(c));
  for (int c : std::initializer_list<int>{0x00, 0x04, 'b', 'b', 'l', 'p', 0x00, 0x08, '1', '2', '3', '4', '5', '6', '7', '8'})
    expected.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(connect, expected);
  // 0x14 is 20: packet id 2, topic length 2, topic 15 and the requested QoS 1 byte. The low bits
  // of 0x82 are fixed by MQTT for a SUBSCRIBE.
  EXPECT_EQ(mqtt::encode_subscribe(1, "device/S/report"),
            bytes_of({0x82, 0x14, 0x00, 0x01, 0x00, 0x0F, 'd', 'e', 'v', 'i', 'c', 'e', '/', 'S', '/', 'r', 'e', 'p', 'o',
                      'r', 't', 0x00}));
  EXPECT_EQ(mqtt::encode_publish("t", "{}"), bytes_of({0x30, 0x05, 0x00, 0x01, 't', '{', '}'}));
  EXPECT_EQ(mqtt::encode_pingreq(), bytes_of({0xC0, 0x00}));
  EXPECT_EQ(mqtt::encode_disconnect(), bytes_of({0xE0, 0x00}));
}

TEST(BambuRules, EachRefusedConnectionHasItsSentence) {
  struct Case {
    unsigned code;
    std::optional<std::string> sentence;
  };
  // Code 0 means accepted and so has no sentence. Codes 4 and 5 share the one about the access
  // code, and 6, past the codes MQTT 3.1.1 defines, still gets the general sentence with its
  // number.
  const Case cases[] = {
      {0, std::nullopt},
      {1, "The printer refused the connection (code 1)."},
      {2, "The printer refused the connection (code 2)."},
      {3, "The printer refused the connection (code 3)."},
      {4, "The printer did not accept the access code. Check it on the printer's screen and save it again."},
      {5, "The printer did not accept the access code. Check it on the printer's screen and save it again."},
      {6, "The printer refused the connection (code 6)."},
  };
  for (const Case& each : cases) EXPECT_EQ(refusal_of(each.code), each.sentence) << each.code;
}

TEST(BambuReports, ObjectsMergeMemberByMemberAndEverythingElseIsReplaced) {
  // The array [1,2] becomes [3] instead of being joined to it, and the string "a" gives way to an
  // object. gcode_state and info, which the second report doesn't mention, stay as they were.
  json kept = json::parse(R"({"print":{"gcode_state":"RUNNING","mc_percent":10,"ams":{"tray":[1,2]},"name":"a"},"info":1})");
  merge_report(kept, json::parse(R"({"print":{"mc_percent":37,"ams":{"tray":[3]},"name":{"x":1}},"new":true})"));
  EXPECT_EQ(kept, json::parse(R"({"print":{"gcode_state":"RUNNING","mc_percent":37,"ams":{"tray":[3]},"name":{"x":1}},"info":1,"new":true})"));
}

// The kept report as the page reads it, and each number's kind (json::parse keeps one without a
// minus sign unsigned).
std::string as_kept(const json& report) {
  std::string text = report.dump();
  // items() only refers to the value it walks, so the flattened copy needs a name that outlives
  // the loop.
  const json leaves = report.flatten();
  // type_name says "number" for each kind of number, and a signed and an unsigned 5 print alike,
  // so the plus sign is what tells them apart.
  for (const auto& [path, value] : leaves.items()) text += " " + path + ":" + value.type_name() + (value.is_number_unsigned() ? "+" : "");
  return text;
}

TEST(BambuReports, TheReportReaderMergesEveryReportAsJsonParseDid) {
  // Holds a member of each kind, among them an array of objects, a null and nested objects, so
  // that the reports below can replace or merge into every one.
  const json first = json::parse(R"({"print":{"gcode_state":"RUNNING","mc_percent":10,"ams":{"ams":[{"id":"0","temp":"24.5"}],"humidity":"3"},
      "lights":[{"node":"chamber_light","mode":"on"}],"name":"plate_1","fan":null,"on":true,"nested":{"a":{"b":{"c":1}}}},"info":{"sn":"X"}})");
  std::string deep;
  for (int level = 0; level < 1100; ++level) deep += R"({"d":)";
  deep += "1" + std::string(1100, '}');
  // A string of 200 KiB and an array of 20,000 numbers, so both a single long value and a long run
  // of short ones are covered.
  std::string large = R"({"print":{"big":")" + std::string(200 * 1024, 'x') + R"(","many":[0)";
  for (int number = 1; number < 20000; ++number) large += "," + std::to_string(number);
  large += "]}}";
  // The number rows stand on the limits of 64 bits: 18446744073709551615 still fits unsigned and
  // one more becomes floating point, as does one below -9223372036854775808. Broken texts are
  // mixed in before good ones on purpose of order: the reader must recover after each.
  const std::string reports[] = {
      // objects merge member by member, anything else is replaced
      R"({"print":{"mc_percent":37,"ams":{"humidity":"4"},"nested":{"a":{"b":{"d":2}}}},"new":true})",
      R"({"print":{"lights":[],"ams":{"ams":[{"id":"1"}]}}})",
      R"({"print":{"name":{"x":1},"fan":{"speed":3},"on":"no","mc_percent":[1,2],"ams":7},"info":[]})",
      R"({"print":null,"info":"gone"})",
      R"({})",
      // repeated keys, as json::parse reads them
      R"({"print":{"a":1},"print":{"b":2}})",
      R"({"x":1,"y":2,"x":{"z":3}})",
      // escapes, in values and in keys
      R"({"print":{"name":"caf\u00e9 \ud83d\ude00 \u0000 \"q\" \\ \/ \b\f\n\r\t"}})",
      R"({"\u0070rint":{"mc_percent":99},"\u00e9":"\u00E9"})",
      "{\"print\":{\"name\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}}",
      // numbers at the edges of their kinds
      R"({"print":{"a":18446744073709551615,"b":18446744073709551616,"c":-9223372036854775808,"d":-9223372036854775809}})",
      R"({"print":{"a":123456789012345678901234567890,"b":1.5e-400,"c":-0,"d":-0.0,"e":4.9e-324,"f":1E2,"g":0.1,"h":1.0}})",
      R"({"print":{"a":2.2250738585072011e-308,"b":-1.7976931348623157e308,"c":9223372036854775807,"d":0}})",
      // texts only json::parse takes
      "\xef\xbb\xbf{\"print\":{\"mc_percent\":5}}",
      deep,
      // no report: skipped
      R"({"print":{"a":1e400}})",
      R"({"print":{"name":"\ud800"}})",
      "{\"print\":{\"name\":\"\xff\"}}",
      "{\"print\":{\"name\":\"a\x01\"}}",
      R"({"print":{"a":01}})",
      R"({"print":{"a":[1,2,]}})",
      R"({"print":1} x)",
      R"({"print":)",
      R"([{"print":1}])",
      R"("print")",
      "5",
      "null",
      "",
      "  \n",
      // larger than the buffers the reader keeps, then a usual one again
      large,
      R"( {"print":{"mc_percent":38}} )",
  };
  // One reader serves all the texts, so anything left over from a refused or oversized one would
  // show in the next result.
  ReportReader reader;
  json kept_before = first;
  json kept_now = first;
  for (const std::string& text : reports) {
    SCOPED_TRACE(text.substr(0, 80));
    json as_before = first;
    // json::parse is the reference, so no expected values are written out. With exceptions turned
    // off, a broken text gives a discarded value, which is no object and is skipped just like an
    // array or a bare number.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_object()) merge_report(as_before, parsed);
    json as_now = first;
    auto read = reader.object_of(text);
    EXPECT_EQ(read.has_value(), parsed.is_object());
    // Merging moves the parsed object out, which is why the same text is read again below for the
    // running copy.
    if (read) merge_report(as_now, std::move(*read));
    EXPECT_EQ(as_kept(as_now), as_kept(as_before));

    // and one after another, as a session keeps them
    if (parsed.is_object()) merge_report(kept_before, parsed);
    // The running copies are never reset, so a difference that shows only after several merges is
    // caught by the comparison after the loop.
    if (auto again = reader.object_of(text)) merge_report(kept_now, std::move(*again));
  }
  EXPECT_EQ(as_kept(kept_now), as_kept(kept_before));
}

TEST(BambuRules, SerialsThatWouldReachOtherTopicsAreRefused) {
  for (const char* usable : {"01S00C123456789", "X1-Carbon", "serial with space", "ü"})
    EXPECT_TRUE(is_usable_serial(usable)) << usable;
  // The serial becomes one level of a topic such as device/S/report: a slash would add a level,
  // and # and + are MQTT wildcards. The zero byte is built by count, since a literal would give an
  // empty string. Length 300 is refused, but the exact limit isn't tested.
  for (std::string refused : {std::string(""), std::string("A/B"), std::string("#"), std::string("A+"), std::string("A\nB"),
                              std::string("A\x7F"), std::string(1, '\0'), std::string(300, 'S')})
    EXPECT_FALSE(is_usable_serial(refused)) << refused;
}

TEST(BambuRules, UploadNamesArePlainNames) {
  struct Case {
    std::string given;
    std::optional<std::string> stored;
  };
  // What follows the last slash or backslash is kept, even when both occur in one name, and
  // control characters are dropped: a, tab, b, 0x01, .3mf becomes ab.3mf. If that leaves nothing,
  // or only one or two dots, there is no name.
  const Case cases[] = {
      {"plate_1.gcode.3mf", "plate_1.gcode.3mf"},
      {"../a b.gcode.3mf", "a b.gcode.3mf"},
      {"C:\\models\\cube.gcode.3mf", "cube.gcode.3mf"},
      {"sub/dir\\x.3mf", "x.3mf"},
      {"a\tb\x01.3mf", "ab.3mf"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"dir/..", std::nullopt},
      {"dir/", std::nullopt},
      {"\x01\x02", std::nullopt},
  };
  for (const Case& each : cases) EXPECT_EQ(upload_name(each.given), each.stored) << each.given;
}

TEST(BambuRules, TheHostIsTheAddressLessSchemePortAndPath) {
  struct Case {
    std::string url;
    std::optional<std::string> host;
  };
  // Letters come out in lower case. The brackets tell an IPv6 address's own colons from the one
  // before the port; they are removed from the result, and an unclosed one gives no host.
  const Case cases[] = {
      {"192.168.1.40", "192.168.1.40"},
      {"http://192.168.1.40:8080/path", "192.168.1.40"},
      {"mqtts://Printer.Local", "printer.local"},
      {"[fe80::1]:8883", "fe80::1"},
      {"", std::nullopt},
      {"http://", std::nullopt},
      {"[fe80::1", std::nullopt},
  };
  for (const Case& each : cases) EXPECT_EQ(host_of(each.url), each.host) << each.url;
}

TEST(BambuLiveness, APingGoesEvery30SecondsAnd90SecondsOfSilenceEndTheConnection) {
  Timing timing;
  // Times are plain offsets from the clock's zero point passed in by hand, so the test never
  // waits.
  Deadline start{};
  Liveness liveness(timing, start);
  EXPECT_EQ(liveness.due(start + 29s), Liveness::Due::nothing);
  EXPECT_EQ(liveness.due(start + 30s), Liveness::Due::ping);
  liveness.pinged(start + 30s);
  EXPECT_EQ(liveness.next(), start + 60s);
  liveness.heard(start + 31s);  // the PINGRESP
  EXPECT_EQ(liveness.due(start + 59s), Liveness::Due::nothing);
  // The pings at 60 s and 90 s get no answer. Sending doesn't count as hearing, so silence is
  // still measured from 31 s and runs out at 121 s.
  liveness.pinged(start + 60s);
  liveness.pinged(start + 90s);
  EXPECT_EQ(liveness.due(start + 120s), Liveness::Due::ping);
  // A ping has been due since 120 s, but silence takes precedence once its limit is reached.
  EXPECT_EQ(liveness.due(start + 121s), Liveness::Due::silent);
  // next gives the earlier of the two times: the ping at 90 + 30 = 120 s, before the end of
  // silence at 121 s.
  EXPECT_EQ(liveness.next(), start + 120s);
}

// The session keeps trying a printer it cannot reach while the page asks about it, and ends itself
// once nobody has asked for 120 s of its clock. With no session bus every attempt fails at once (no
// access code can be read), so the clock alone decides.
TEST(BambuSession, EndsAfter120SecondsUnaskedByItsClock) {
  // The variables, the counter and the clock are declared before the session and so destroyed
  // after it; its background work may use them until it is gone.
  ScopedVariable no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedVariable no_runtime("XDG_RUNTIME_DIR", nullptr);
  // Atomic because the test sets the time while the session reads it through the clock from
  // another thread.
  std::atomic<std::int64_t> now_ms{0};
  Clock clock = [&now_ms] { return Deadline{} + std::chrono::milliseconds(now_ms.load()); };
  Timing timing;
  // Short enough for about twenty attempts in each 100 ms pause, so the session has many chances
  // to end too early.
  timing.retry_after = 5ms;
  Session session({"pr-1", "192.0.2.1", "01S00C000000001", "192.0.2.1"}, timing, clock);
  auto settle = [] { std::this_thread::sleep_for(100ms); };  // many retries on the real clock

  settle();
  auto answer = session.report();  // asked at 0 s
  ASSERT_FALSE(answer);
  // By now an attempt has failed, so the answer must carry that failure and no longer "waiting".
  EXPECT_NE(answer.error(), "waiting");
  now_ms = 119'999;
  settle();
  EXPECT_FALSE(session.ended());
  // This call restarts the 120 s, moving the end to 119,999 + 120,000 = 239,999 ms. The session
  // must therefore outlive 239,998. Asking ended() doesn't extend it.
  static_cast<void>(session.report());  // asked again at 119.999 s
  now_ms = 239'998;
  settle();
  EXPECT_FALSE(session.ended());
  now_ms = 239'999;
  // The session notices the new time on its own thread, so the test polls for up to 2 s and stops
  // as soon as it has ended.
  for (int waited = 0; !session.ended() && waited < 200; ++waited) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(session.ended());
}

}  // namespace
