/*
 * Runs one printer's connection on a thread that alternates between connect() and serve(), while
 * other threads reach it through report(), publish() and stop(). The two sides share the fields
 * behind mutex_: the thread merges reports into report_, callers queue packets in outbox_, and
 * changed_ tells waiters that something moved. wake_ is for the thread while it is at the socket,
 * where a condition variable cannot reach it. Network calls are made without mutex_, so a slow
 * printer does not hold up callers of report(). A failure goes through lose(), which clears what
 * belonged to the old connection before the next attempt.
 */
#include "bambu/session.h"

#include <openssl/rand.h>

#include <array>

#include "bambu/access.h"
#include "bambu/mqtt.h"
#include "bambu/rules.h"
#include "edition.h"
#include "printers/certificate_pins.h"
#include "runtime.h"
#include "text.h"

namespace bambu {
namespace {

constexpr std::uint16_t mqtt_port = 8883;
constexpr std::uint16_t keep_alive_seconds = 60;
constexpr std::size_t read_size = std::size_t{16} * 1024;
// How often a serving thread looks up from its socket: to end a session nobody asks about.
constexpr std::chrono::seconds look_up_every{1};

// An MQTT server drops an earlier connection that has the same client id, so each connection draws
// a new random ending.
std::string client_id() {
  std::array<std::uint8_t, 4> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) random = {0, 0, 0, 0};
  return "corvantile-" + hex::encode_lower(random);
}

std::string seconds_text(std::chrono::milliseconds time) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) + " seconds";
}

// The pin check: the certificate first seen at the printer's place, and only that one.
KeyCheck pinned_at(const std::string& host) {
  // The host is captured by copy, as the check runs after pinned_at has returned. take() has three
  // outcomes: an error of its own, false for a key that is refused, and true.
  return [host](std::span<const std::uint8_t> public_key) -> Status {
    auto taken = printers::certificate_pins().take(placed(host, mqtt_port), public_key);
    if (!taken) return fail(taken.error());
    if (!*taken) return fail(edition::printer_certificate_changed(host, mqtt_port));
    return done();
  };
}

}  // namespace

// Silence is tested first, since both can be due at once. With the default times and nothing heard
// since 0 s, pings go out at 30 s and 60 s, and at 90 s the connection is given up.
Liveness::Due Liveness::due(Deadline now) const {
  if (now - heard_ >= timing_.silent_at_most) return Due::silent;
  if (now - pinged_ >= timing_.ping_every) return Due::ping;
  return Due::nothing;
}

Deadline Liveness::next() const { return std::min(pinged_ + timing_.ping_every, heard_ + timing_.silent_at_most); }

Session::Session(Printer printer, Timing timing, Clock clock)
    : printer_(std::move(printer)),
      timing_(timing),
      clock_(std::move(clock)),
      report_topic_("device/" + printer_.serial + "/report"),
      request_topic_("device/" + printer_.serial + "/request"),
      asked_(clock_()) {
  // Started last, once the members that run() uses have been set.
  thread_ = std::thread([this] { run(); });
}

Session::~Session() {
  stop();
  // The thread uses this object's members, so it must have ended before they are destroyed.
  if (thread_.joinable()) thread_.join();
}

bool Session::ended() const {
  std::lock_guard guard(mutex_);
  return ended_;
}

void Session::stop() {
  {
    // Set under the mutex, so that a waiter cannot test stop_ and then fall asleep past the
    // notice.
    std::lock_guard guard(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  wake_.signal();
}

// The lock is not used inside; asking for it makes a caller show that it holds one, as stop_ and
// asked_ are shared.
bool Session::keep_going(std::unique_lock<std::mutex>&) const {
  return !stop_ && !runtime::stopping() && clock_() - asked_ < timing_.unasked_at_most;
}

Result<std::string> Session::report() {
  std::lock_guard guard(mutex_);
  asked_ = clock_();
  if (report_) return report_->dump();
  if (failure_) return fail(*failure_);
  return fail("waiting");
}

Status Session::publish(const std::string& command) {
  std::unique_lock lock(mutex_);
  asked_ = clock_();
  auto until = std::chrono::steady_clock::now() + timing_.connect_within;
  // A failed attempt does not end this wait, as a retry may still connect in time.
  if (!changed_.wait_until(lock, until, [this] { return connected_ || stop_; }) || stop_) {
    if (failure_) return fail(*failure_);
    return fail(edition::bambu_unreachable(printer_.host, "it did not answer within " + seconds_text(timing_.connect_within)));
  }
  std::uint64_t ticket = ++queued_;
  std::uint64_t connection = connection_;
  outbox_.push_back({ticket, mqtt::encode_publish(request_topic_, command)});
  wake_.signal();
  // Also ends when the connection is lost or replaced, since lose() throws the queue away. Success
  // means the command was written to the connection, not that the printer carried it out.
  changed_.wait(lock, [&] { return written_ >= ticket || connection_ != connection || !connected_ || stop_; });
  if (written_ >= ticket) return done();
  return fail(failure_ ? *failure_ : edition::bambu_lost("the session ended"));
}

void Session::run() {
  std::unique_lock lock(mutex_);
  while (keep_going(lock)) {
    lock.unlock();
    std::optional<std::string> failure;
    auto link = connect();
    if (link) failure = serve(*link);
    else failure = link.error();
    lock.lock();
    // Only a failure with words is recorded and waited out; otherwise keep_going decides at once.
    if (failure && !failure->empty()) {
      lose(*failure);
      changed_.wait_for(lock, timing_.retry_after, [this] { return stop_; });
    }
  }
  connected_ = false;
  ended_ = true;
  outbox_.clear();
  changed_.notify_all();
}

void Session::lose(const std::string& failure) {
  connected_ = false;
  // The report is dropped because the next connection asks for a new one, and the queue because
  // its commands were meant for this connection.
  report_.reset();
  failure_ = failure;
  outbox_.clear();
  changed_.notify_all();
}

Result<Link> Session::connect() {
  wake_.clear();
  auto code = access_code(printer_);
  if (!code) return fail(code.error());
  // One deadline covers every step from opening the link to the last write, so slow steps do not
  // each get the full time.
  Deadline until = std::chrono::steady_clock::now() + timing_.connect_within;
  std::string late = edition::bambu_unreachable(printer_.host, "it did not answer within " + seconds_text(timing_.connect_within));
  auto opened = Link::open(printer_.host, mqtt_port, until, pinned_at(printer_.host), wake_);
  if (!opened) {
    const LinkFailure& failure = opened.failure();
    switch (failure.kind) {
      case LinkFailure::Kind::woken: return fail("");
      case LinkFailure::Kind::timed_out: return fail(late);
      case LinkFailure::Kind::certificate: return fail(failure.text);
      case LinkFailure::Kind::lost: return fail(edition::bambu_lost(failure.text));
      default: return fail(edition::bambu_unreachable(printer_.host, failure.text));
    }
  }
  Link link = std::move(*opened);
  mqtt::Connect hello{client_id(), "bblp", *code, keep_alive_seconds};
  if (auto sent = link.write(mqtt::encode(hello), until); !sent) return fail(edition::bambu_lost(sent.failure().text));

  // Half a packet left from the last connection would garble the first one of this connection.
  reader_ = mqtt::Reader();
  std::array<std::uint8_t, 512> buffer{};
  for (;;) {
    if (auto packet = reader_.next()) {
      auto incoming = mqtt::interpret(*packet);
      if (!incoming) return fail(incoming.failure().text);
      auto* answer = std::get_if<mqtt::ConnAck>(&*incoming);
      if (!answer) return fail(edition::bambu_malformed);
      if (auto refused = refusal_of(answer->code)) return fail(*refused);
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return fail(late);
    auto got = link.read(buffer, until);
    if (!got) return fail(edition::bambu_lost(got.failure().text));
    {
      std::lock_guard guard(mutex_);
      if (stop_) return fail("");
    }
    if (auto fed = reader_.feed(std::span(buffer.data(), *got)); !fed) return fail(fed.failure().text);
  }

  if (auto sent = link.write(mqtt::encode_subscribe(1, report_topic_), until); !sent)
    return fail(edition::bambu_lost(sent.failure().text));
  // Sent after the subscription, so that what the printer publishes in answer already has a
  // subscriber.
  if (auto sent = link.write(mqtt::encode_publish(request_topic_, R"({"pushing":{"sequence_id":"0","command":"pushall"}})"), until); !sent)
    return fail(edition::bambu_lost(sent.failure().text));
  std::lock_guard guard(mutex_);
  connected_ = true;
  ++connection_;
  failure_.reset();
  changed_.notify_all();
  return link;
}

std::optional<std::string> Session::serve(Link& link) {
  Liveness liveness(timing_, clock_());
  std::vector<std::uint8_t> buffer(read_size);
  auto write = [&link, this](const Bytes& packet) {
    return link.write(packet, std::chrono::steady_clock::now() + timing_.connect_within);
  };
  for (;;) {
    // Packets that came with the CONNACK, or in the last read.
    while (auto packet = reader_.next()) {
      auto incoming = mqtt::interpret(*packet);
      if (!incoming) return incoming.failure().text;
      auto* publish = std::get_if<mqtt::Publish>(&*incoming);
      if (!publish) continue;
      if (publish->packet_id)
        if (auto sent = write(mqtt::encode_puback(*publish->packet_id)); !sent)
          return edition::bambu_lost(sent.failure().text);
      if (publish->topic == report_topic_) take(publish->payload);
    }
    // Cleared before stop_ and the outbox are looked at: a signal that comes later stays set for
    // the next read, while clearing after the look could lose it.
    wake_.clear();
    std::deque<Outgoing> sending;
    {
      std::unique_lock lock(mutex_);
      if (!keep_going(lock)) {
        lock.unlock();
        static_cast<void>(write(mqtt::encode_disconnect()));
        return std::nullopt;
      }
      // Taken out whole, so that the writes below run without the mutex.
      sending.swap(outbox_);
    }
    for (const Outgoing& each : sending) {
      if (auto sent = write(each.packet); !sent) return edition::bambu_lost(sent.failure().text);
      std::lock_guard guard(mutex_);
      written_ = each.ticket;
      changed_.notify_all();
    }
    Deadline now = clock_();
    switch (liveness.due(now)) {
      case Liveness::Due::silent: return edition::bambu_lost("it sent nothing for " + seconds_text(timing_.silent_at_most));
      case Liveness::Due::ping:
        if (auto sent = write(mqtt::encode_pingreq()); !sent) return edition::bambu_lost(sent.failure().text);
        liveness.pinged(now);
        break;
      case Liveness::Due::nothing: break;
    }
    // clock_ need not be the steady clock that the link's deadlines run by, so only the span until
    // the next due moment is carried over.
    Deadline until = std::min(std::chrono::steady_clock::now() + (liveness.next() - now),
                              std::chrono::steady_clock::now() + look_up_every);
    auto got = link.read(buffer, until);
    if (!got) return edition::bambu_lost(got.failure().text);
    // A read can end without bytes, and that does not count as hearing from the printer.
    if (*got > 0) {
      if (auto fed = reader_.feed(std::span(buffer.data(), *got)); !fed) return fed.failure().text;
      liveness.heard(clock_());
    }
  }
}

void Session::take(const std::string& payload) {
  // Parsed before the mutex is taken, so callers wait only for the merge.
  auto report = reports_.object_of(payload);
  if (!report) return;  // not a report: skipped
  std::lock_guard guard(mutex_);
  if (!report_) report_ = json::object();
  merge_report(*report_, std::move(*report));
}

}  // namespace bambu
