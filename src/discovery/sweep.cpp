/*
 * Finds printers by sending a small set of GET requests to each host and judging the bodies that
 * come back. The sweep first reduces the rows to distinct questions, then builds one target per
 * host and question, and a pool of threads fills an answer list with the same indexes as the
 * targets. Only after all threads have ended are the rows matched against the answers, on one
 * thread. The judging thus relies on targets staying grouped by host, with the questions in the
 * same order for each.
 */
#include "discovery/sweep.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "http.h"

namespace discovery {

namespace {

using Clock = std::chrono::steady_clock;

// Order matters within a kind: the sweep keeps the first row that matches, so an OctoPrint
// answering on both 80 and 5000 is listed once, with port 80.
constexpr Row rows_in_order[] = {
    {ApiType::moonraker, 7125, "/server/info"},
    {ApiType::octoprint, 80, "/api/version"},
    {ApiType::octoprint, 5000, "/api/version"},
    {ApiType::prusalink, 80, "/api/version"},
};

std::string_view label(ApiType type) {
  switch (type) {
    case ApiType::moonraker: return "Moonraker";
    case ApiType::octoprint: return "OctoPrint";
    case ApiType::prusalink: return "PrusaLink";
  }
  return "";
}

std::string_view id(ApiType type) {
  switch (type) {
    case ApiType::moonraker: return "moonraker";
    case ApiType::octoprint: return "octoprint";
    case ApiType::prusalink: return "prusalink";
  }
  return "";
}

// The is_object check comes first because a body that failed to parse arrives here as a discarded
// value, which is no object and so counts as no match.
bool text_begins_with(const json& answer, std::string_view prefix) {
  if (!answer.is_object()) return false;
  const auto text = answer.find("text");
  return text != answer.end() && text->is_string() && text->get_ref<const std::string&>().starts_with(prefix);
}

// One request per distinct port and path: OctoPrint and PrusaLink share port 80's /api/version.
struct Question {
  std::uint16_t port;
  std::string_view path;
};

// Keeps the order of first appearance. The four rows of the table give three questions: 7125
// /server/info, 80 /api/version and 5000 /api/version.
std::vector<Question> questions_of(std::span<const Row> rows) {
  std::vector<Question> questions;
  for (const Row& row : rows) {
    const bool asked = std::ranges::any_of(
        questions, [&](const Question& question) { return question.port == row.port && question.path == row.path; });
    if (!asked) questions.push_back({row.port, row.path});
  }
  return questions;
}

// Runs `ask` on every target, at most `bounds.parallel` at once, each given only the time left
// before the deadline; targets not begun by then stay unanswered.
std::vector<std::optional<std::string>> ask_all(std::span<const Target> targets, const Ask& ask, const Bounds& bounds) {
  std::vector<std::optional<std::string>> answers(targets.size());
  const auto deadline = Clock::now() + bounds.search;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The atomic increment hands each index to a single worker, so every worker writes its own
    // slot of the presized list and the answers need no lock.
    for (std::size_t index = next++; index < targets.size(); index = next++) {
      // Measured anew before each request: with 200 ms left, a request gets 200 ms instead of the
      // usual 1500, so the sweep does not run on for another full request.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= std::chrono::milliseconds::zero()) return;
      answers[index] = ask(targets[index], std::min(bounds.whole, left));
    }
  };
  {
    // The inner block makes the jthread destructors join every worker before the answers are
    // returned; without it, the list could be moved out while workers still write to it.
    std::vector<std::jthread> workers;
    // A parallel bound of 0 still gives one worker, and an empty target list gives none.
    const std::size_t count = std::min(std::max<std::size_t>(bounds.parallel, 1), targets.size());
    for (std::size_t worker = 0; worker < count; ++worker) workers.emplace_back(work);
  }
  return answers;
}

}  // namespace

std::span<const Row> printer_rows() { return rows_in_order; }

bool answers_as(ApiType type, std::string_view body) {
  // With exceptions turned off, malformed JSON yields a discarded value instead of throwing on a
  // worker's or caller's thread.
  const json answer = json::parse(body, nullptr, false);
  switch (type) {
    case ApiType::moonraker: {
      if (!answer.is_object()) return false;
      const auto result = answer.find("result");
      return result != answer.end() && result->is_object();
    }
    case ApiType::octoprint: return text_begins_with(answer, "OctoPrint");
    case ApiType::prusalink: return text_begins_with(answer, "PrusaLink");
  }
  return false;
}

std::optional<std::string> ask_over_http(const Target& target, std::chrono::milliseconds whole, const Bounds& bounds) {
  const http::Request request{
      .url = "http://" + platform::network::dotted(target.address) + ":" + std::to_string(target.port) + std::string(target.path),
      .schemes = http::Schemes::http_and_https,
      .redirects = http::Redirects::refuse,
      .proxy = http::Proxy::none,
      .limits = {.whole = whole, .connect = std::min(bounds.connect, whole)},
      .most_body_bytes = bounds.most_body_bytes,
  };
  std::string body;
  const auto response = http::send(request, [&](std::span<const std::uint8_t> bytes) {
    body.append(bytes.begin(), bytes.end());
    return done();
  });
  if (!response || response->status != 200) return std::nullopt;
  return body;
}

std::vector<Found> sweep(std::span<const Ipv4> addresses, std::span<const Row> rows, const Ask& ask, const Bounds& bounds) {
  std::vector<Ipv4> hosts(addresses.begin(), addresses.end());
  std::ranges::sort(hosts);
  const std::vector<Question> questions = questions_of(rows);
  std::vector<Target> targets;
  for (const Ipv4 host : hosts)
    for (const Question& question : questions) targets.push_back({host, question.port, question.path});
  const auto answers = ask_all(targets, ask, bounds);

  std::vector<Found> found;
  for (std::size_t host = 0; host < hosts.size(); ++host) {
    std::vector<Found> of_host;
    for (const Row& row : rows) {
      if (std::ranges::find(of_host, row.type, &Found::type) != of_host.end()) continue;
      const auto question = std::ranges::find_if(
          questions, [&](const Question& asked) { return asked.port == row.port && asked.path == row.path; });
      // Finds the slot by the order in which targets were built. With three questions, the third
      // host (index 2) and the row for port 80 (question 1) read answer 2 * 3 + 1 = 7.
      const auto& answer = answers[host * questions.size() + static_cast<std::size_t>(question - questions.begin())];
      if (answer && answers_as(row.type, *answer)) of_host.push_back({hosts[host], row.type, row.port});
    }
    const auto moonraker = std::ranges::find(of_host, ApiType::moonraker, &Found::type);
    // The braces copy the Moonraker entry before the assignment replaces the vector that holds it.
    if (moonraker != of_host.end()) of_host = {*moonraker};
    found.insert(found.end(), of_host.begin(), of_host.end());
  }
  return found;
}

json found_printers(std::span<const Found> found) {
  json list = json::array();
  for (const Found& entry : found) {
    const std::string address = platform::network::dotted(entry.address);
    list.push_back({
        {"name", std::string(label(entry.type)) + " at " + address},
        {"url", "http://" + address + (entry.port == 80 ? "" : ":" + std::to_string(entry.port))},
        {"apiType", id(entry.type)},
    });
  }
  return list;
}

}  // namespace discovery
