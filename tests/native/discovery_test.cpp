/*
 * Tests the search for printers from the choice of addresses to real HTTP answers. candidates()
 * turns the computer's interfaces into hosts to ask, sweep() asks them through a function passed
 * in, answers_as() judges a body, and found_printers() writes the result as JSON. Because the
 * asking function is a parameter, the DiscoverySweep tests use canned or silent answers, while
 * DiscoveryProbe passes ask_over_http() and talks to local test servers. Those servers are started
 * once for the suite and have to be up before any of its tests reads their addresses.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/candidates.h"
#include "discovery/sweep.h"
#include "json.h"

namespace {

using namespace std::chrono_literals;
using discovery::ApiType;
using discovery::Bounds;
using discovery::Found;
using discovery::Target;
using platform::network::dotted;
using platform::network::Interface;
using platform::network::Ipv4;

Ipv4 address(const std::string& text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
  return a << 24 | b << 16 | c << 8 | d;
}

Interface up(const std::string& text, unsigned prefix_length) {
  return {.name = "eth0", .up = true, .loopback = false, .address = address(text), .prefix_length = prefix_length};
}

// A run of addresses by its ends and size.
struct Sweep {
  std::string first;
  std::string last;
  std::size_t count;
};

TEST(DiscoveryCandidates, AreTheOtherHostsOfEachPrivateSubnetUpToItsSlash24) {
  Interface loopback = up("127.0.0.1", 8);
  loopback.loopback = true;
  Interface down = up("192.168.7.2", 24);
  down.up = false;
  struct Case {
    const char* what;
    std::vector<Interface> interfaces;
    // When sweep is empty this is compared as the full list, so a row with neither expects no
    // candidates at all.
    std::vector<std::string> expected;  // every address, or empty
    std::optional<Sweep> sweep;         // or a run's ends and size
    std::vector<std::string> left_out;
  };
  const std::vector<Case> cases = {
      {"a /24", {up("192.168.1.10", 24)}, {}, Sweep{"192.168.1.1", "192.168.1.254", 253}, {"192.168.1.10"}},
      {"a /16 gives its /24", {up("10.0.5.7", 16)}, {}, Sweep{"10.0.5.1", "10.0.5.254", 253}, {"10.0.5.7"}},
      {"172.16/12", {up("172.31.200.9", 20)}, {}, Sweep{"172.31.200.1", "172.31.200.254", 253}, {"172.31.200.9"}},
      {"a /30", {up("10.1.1.5", 30)}, {"10.1.1.6"}, {}, {}},
      {"a /31", {up("10.1.1.4", 31)}, {}, {}, {}},
      {"a /32", {up("10.1.1.4", 32)}, {}, {}, {}},
      {"loopback", {loopback}, {}, {}, {}},
      {"a down interface", {down}, {}, {}, {}},
      {"a public address", {up("8.8.8.8", 24)}, {}, {}, {}},
      {"link-local", {up("169.254.3.4", 16)}, {}, {}, {}},
      {"just past 172.16/12", {up("172.32.0.9", 24)}, {}, {}, {}},
      {"two interfaces in one /24",
       {up("192.168.1.10", 24), up("192.168.1.20", 24)},
       {},
       Sweep{"192.168.1.1", "192.168.1.254", 252},
       {"192.168.1.10", "192.168.1.20"}},
      {"this computer's other address, on another interface", {up("10.1.1.5", 30), up("10.1.1.6", 32)}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const auto found = discovery::candidates(c.interfaces);
    std::vector<std::string> listed;
    for (const Ipv4 host : found) listed.push_back(dotted(host));
    if (!c.sweep) {
      EXPECT_EQ(listed, c.expected) << c.what;
      continue;
    }
    // ASSERT ends the test on a wrong size, which keeps front() and back() below from being called
    // on an empty list.
    ASSERT_EQ(found.size(), c.sweep->count) << c.what;
    EXPECT_EQ(listed.front(), c.sweep->first) << c.what;
    EXPECT_EQ(listed.back(), c.sweep->last) << c.what;
    // Sorted without equal neighbours means strictly ascending. Together with the ends, the count
    // and the absence of the own addresses, that fixes the whole list: 252 different addresses
    // between .1 and .254 without .10 and .20 can only be all the others.
    EXPECT_TRUE(std::ranges::is_sorted(found) && std::ranges::adjacent_find(found) == found.end()) << c.what;
    for (const std::string& own : c.left_out) EXPECT_EQ(std::ranges::count(listed, own), 0) << c.what << ": " << own;
  }
}

TEST(DiscoverySigns, TellEachKindByItsDocumentedAnswer) {
  struct Case {
    ApiType type;
    const char* body;
    bool printer;
  };
  // The comparison minds case, the fields have to be of the right type, and a body that is cut
  // off, HTML or empty is a plain no and not an error.
  for (const Case& c : {
           Case{ApiType::moonraker, R"({"result":{"klippy_state":"ready"}})", true},
           Case{ApiType::moonraker, R"({"result":"ready"})", false},
           Case{ApiType::moonraker, R"([{"result":{}}])", false},
           Case{ApiType::octoprint, R"({"api":"0.1","text":"OctoPrint 1.10.2"})", true},
           Case{ApiType::octoprint, R"({"text":"octoprint 1.10.2"})", false},
           Case{ApiType::octoprint, R"({"text":"PrusaLink"})", false},
           Case{ApiType::octoprint, R"({"text":["OctoPrint"]})", false},
           Case{ApiType::prusalink, R"({"text":"PrusaLink"})", true},
           Case{ApiType::prusalink, R"({"text":"OctoPrint 1.10.2"})", false},
           Case{ApiType::octoprint, R"({"text":"OctoPrint)", false},
           Case{ApiType::octoprint, "<!doctype html><title>OctoPrint</title>", false},
           Case{ApiType::moonraker, "", false},
       }) {
    EXPECT_EQ(discovery::answers_as(c.type, c.body), c.printer) << c.body;
  }
}

// A sweep over the real table with answers by address and port, each asked at once.
std::vector<Found> sweep_answering(const std::vector<std::string>& hosts,
                                   const std::map<std::pair<std::string, std::uint16_t>, std::string>& bodies) {
  std::vector<Ipv4> addresses;
  for (const std::string& host : hosts) addresses.push_back(address(host));
  // The function may be called from several threads at once, which is fine without a lock because
  // it only reads the map.
  return discovery::sweep(addresses, discovery::printer_rows(),
                          [&](const Target& target, std::chrono::milliseconds) -> std::optional<std::string> {
                            // The path is not part of the key, so every kind asked on one port
                            // gets the same body and only its content can tell them apart.
                            const auto body = bodies.find({dotted(target.address), target.port});
                            if (body == bodies.end()) return std::nullopt;
                            return body->second;
                          },
                          Bounds{});
}

// The hosts go in unsorted and have to come out by number: .9 before .20, which a sort by text
// would turn round.
TEST(DiscoverySweep, ListsOneEntryPerHostAndKindByAddressThenTheTablesOrder) {
  const std::string moonraker = R"({"result":{"klippy_state":"ready"}})";
  const std::string octoprint = R"({"text":"OctoPrint 1.9.3"})";
  const auto found = sweep_answering(
      {"10.0.0.9", "10.0.0.3", "10.0.0.20", "10.0.0.4"},
      {
          // Moonraker also answers OctoPrint's path: listed once, as Moonraker.
          {{"10.0.0.9", 7125}, moonraker},
          {{"10.0.0.9", 80}, octoprint},
          // OctoPrint on both of its ports: once, on 80.
          {{"10.0.0.3", 80}, octoprint},
          {{"10.0.0.3", 5000}, octoprint},
          {{"10.0.0.20", 5000}, octoprint},
          {{"10.0.0.4", 80}, R"({"text":"PrusaLink"})"},
      });
  // Port 80 is left out of the URL, and any other port is written.
  EXPECT_EQ(discovery::found_printers(found).dump(),
            R"([{"name":"OctoPrint at 10.0.0.3","url":"http://10.0.0.3","apiType":"octoprint"},)"
            R"({"name":"PrusaLink at 10.0.0.4","url":"http://10.0.0.4","apiType":"prusalink"},)"
            R"({"name":"Moonraker at 10.0.0.9","url":"http://10.0.0.9:7125","apiType":"moonraker"},)"
            R"({"name":"OctoPrint at 10.0.0.20","url":"http://10.0.0.20:5000","apiType":"octoprint"}])");
  // Finding nothing gives an empty list and not null.
  EXPECT_EQ(discovery::found_printers(sweep_answering({"10.0.0.3"}, {})).dump(), "[]");
}

// Silent hosts that hold each request to its limit: the sweep keeps to its parallel bound, gives no
// request more time than is left, and answers what it found by the deadline.
TEST(DiscoverySweep, KeepsToItsBoundsAmongSilentHosts) {
  // whole limits one request and search the entire sweep. Only about four rounds of 150 ms fit
  // into 600 ms, so most of the requests can never be made and the deadline has to end the sweep.
  const Bounds bounds{.whole = 150ms, .parallel = 8, .search = 600ms};
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::atomic<bool> over_time{false};
  const auto started = std::chrono::steady_clock::now();
  std::vector<Ipv4> hosts;
  for (Ipv4 host = address("10.9.0.1"); hosts.size() < 60; ++host) hosts.push_back(host);
  const auto found = discovery::sweep(
      hosts, discovery::printer_rows(),
      [&](const Target& target, std::chrono::milliseconds whole) -> std::optional<std::string> {
        // Uses the value the increment returns; reading running again could count other threads'
        // changes.
        const int now_running = ++running;
        // Raises the maximum without a lock. A failed exchange loads the current value into most,
        // so the loop ends once this thread has stored its count or another has stored one at
        // least as high.
        for (int most = most_running; now_running > most && !most_running.compare_exchange_weak(most, now_running);) {
        }
        // A request may take up to its own limit but must not run past the end of the search; a
        // request starting at 500 ms may get about 100 ms. The extra 50 ms allow for delays
        // between the sweep's sum and this one. The result goes into a flag that is checked after
        // the sweep.
        if (whole > bounds.whole || std::chrono::steady_clock::now() + whole > started + bounds.search + 50ms) over_time = true;
        std::optional<std::string> answer;
        if (target.address == address("10.9.0.1") && target.port == 80) answer = R"({"text":"OctoPrint 1.9.3"})";
        else std::this_thread::sleep_for(whole);
        // Lowered only after the wait, so requests that overlap are counted together.
        --running;
        return answer;
      },
      bounds);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_LE(most_running, 8);
  EXPECT_FALSE(over_time);
  EXPECT_LT(took, bounds.search + 500ms);  // 180 requests of 150 ms, 8 at once, would take 3.4 s
  // The one quick answer has to survive although the sweep runs out of time on the others. ASSERT
  // guards the access to found[0].
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(dotted(found[0].address), "10.9.0.1");
}

// The hosts of tests/e2e/support/discovery_printers.mjs, each on one port of its own 127.x.y.z.
class DiscoveryProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The shell starts node in the background and prints its process number. With exec, node takes
    // the place of the subshell, so that number is node's own and the signal in TearDownTestSuite
    // reaches it.
    server_ = ::popen("exec node " CORVANTILE_SOURCE_DIR "/tests/e2e/support/discovery_printers.mjs & echo $!", "r");
    ASSERT_NE(server_, nullptr);
    char line[4096];
    ASSERT_TRUE(std::fgets(line, sizeof line, server_));
    pid_ = std::stoi(line);
    // Waits until the server prints its line of facts: the address of each named host and the port
    // they share.
    ASSERT_TRUE(std::fgets(line, sizeof line, server_));
    facts_ = json::parse(line);
  }
  static void TearDownTestSuite() {
    // pid_ is still 0 if the setup failed early, and kill() with 0 would signal the test's own
    // process group.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (server_) ::pclose(server_);
  }

  static Ipv4 host(const char* name) { return address(facts_["hosts"][name].get<std::string>()); }
  static std::uint16_t port() { return facts_["port"].get<std::uint16_t>(); }
  // The table's kinds, all on the test servers' port.
  static std::vector<discovery::Row> rows() {
    // OctoPrint and PrusaLink are asked on the same path, so only the answer's text separates
    // them.
    return {{ApiType::moonraker, port(), "/server/info"},
            {ApiType::octoprint, port(), "/api/version"},
            {ApiType::prusalink, port(), "/api/version"}};
  }

  // Static because the suite's setup runs before any fixture object exists and all its tests share
  // one server.
  static inline FILE* server_ = nullptr;
  static inline int pid_ = 0;
  static inline json facts_;
};

TEST_F(DiscoveryProbe, FindsEachKindByItsAnswerAndNothingElse) {
  const Bounds bounds;
  std::vector<Ipv4> hosts;
  // Inside the loop address is the JSON value and hides the function of that name; host() looks
  // the address up again by name.
  for (const auto& [name, address] : facts_["hosts"].items()) hosts.push_back(host(name.c_str()));
  const auto started = std::chrono::steady_clock::now();
  const auto found = discovery::sweep(
      hosts, rows(), [&](const Target& target, std::chrono::milliseconds whole) { return discovery::ask_over_http(target, whole, bounds); },
      bounds);
  const auto took = std::chrono::steady_clock::now() - started;
  std::vector<std::pair<std::string, ApiType>> listed;
  for (const Found& entry : found) listed.emplace_back(dotted(entry.address), entry.type);
  const std::vector<std::pair<std::string, ApiType>> expected = {
      {dotted(host("octoprint")), ApiType::octoprint},
      {dotted(host("moonraker")), ApiType::moonraker},
      {dotted(host("prusalink")), ApiType::prusalink},
  };
  // The order counts too, so giving the test servers other addresses can change what has to be
  // listed first.
  EXPECT_EQ(listed, expected);
  EXPECT_LT(took, 5s);  // the silent and trickling hosts are each left after 1.5 s, side by side
}

TEST_F(DiscoveryProbe, LeavesEachHostThatIsNoPrinterWithinItsLimits) {
  struct Case {
    const char* host;
    // The quick rows have to end before the limit of 1.5 s, which shows that the answer was judged
    // and not timed out. The two slow rows have to reach it, with 50 ms of tolerance, and end well
    // before 3 s. For trickle this means that arriving bytes must not extend the time.
    std::chrono::milliseconds at_least;
    std::chrono::milliseconds under;
  };
  const Bounds bounds;
  for (const Case& c : {
           Case{"lowerCase", 0ms, 1400ms},
           Case{"unauthorized", 0ms, 1400ms},
           Case{"forbidden", 0ms, 1400ms},
           Case{"html", 0ms, 1400ms},
           Case{"badJson", 0ms, 1400ms},
           Case{"tooLarge", 0ms, 1400ms},
           Case{"redirect", 0ms, 1400ms},
           Case{"reset", 0ms, 1400ms},
           Case{"silent", 1450ms, 3000ms},
           Case{"trickle", 1450ms, 3000ms},
       }) {
    const auto started = std::chrono::steady_clock::now();
    // Asks one host directly and not through a sweep, so the time measured belongs to that host
    // alone.
    const auto answer = discovery::ask_over_http({host(c.host), port(), "/api/version"}, bounds.whole, bounds);
    const auto took = std::chrono::steady_clock::now() - started;
    // No answer and an answer without a printer's sign both pass; both kinds asked on this path
    // are tried.
    const bool printer = answer && (discovery::answers_as(ApiType::octoprint, *answer) || discovery::answers_as(ApiType::prusalink, *answer));
    EXPECT_FALSE(printer) << c.host;
    EXPECT_GE(took, c.at_least) << c.host;
    EXPECT_LT(took, c.under) << c.host;
  }
}

}  // namespace
