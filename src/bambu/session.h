// One printer's session: a thread of its own that keeps a TLS connection and MQTT session to the
// printer while the page asks about it, keeps the reports it sends merged into one, and publishes
// the page's commands. A connection that ends is tried again every few seconds; a session nobody
// asks about for two minutes ends itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bambu/link.h"
#include "bambu/mqtt.h"
#include "bambu/reports.h"
#include "json.h"
#include "result.h"

namespace bambu {

using Clock = std::function<Deadline()>;

struct Timing {
  std::chrono::milliseconds connect_within{10'000};
  std::chrono::milliseconds ping_every{30'000};
  std::chrono::milliseconds silent_at_most{90'000};
  std::chrono::milliseconds retry_after{5'000};
  std::chrono::milliseconds unasked_at_most{120'000};
};

// When a connection is due a ping, and when its silence ends it.
class Liveness {
 public:
  enum class Due { nothing, ping, silent };

  Liveness(const Timing& timing, Deadline now) : timing_(timing), pinged_(now), heard_(now) {}
  void pinged(Deadline at) { pinged_ = at; }
  void heard(Deadline at) { heard_ = at; }
  Due due(Deadline now) const;
  // The next moment `due` may change.
  Deadline next() const;

 private:
  Timing timing_;
  Deadline pinged_;
  Deadline heard_;
};

// Where a printer is and who it is: its record's id and address, its serial number and host.
struct Printer {
  std::string id;
  std::string url;
  std::string serial;
  std::string host;
};

class Session {
 public:
  // Starts the session's thread. `clock` tells the time its timers run by.
  Session(Printer printer, Timing timing = {}, Clock clock = std::chrono::steady_clock::now);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Printer& printer() const { return printer_; }
  // Whether the thread has ended (asked about by nobody for too long).
  bool ended() const;
  // Ends the session: its connection closes, waiting commands fail.
  void stop();

  // The kept report as JSON text; fails with "waiting" before one has come, or with the last
  // attempt's failure.
  Result<std::string> report();
  // Publishes `command` (JSON text) once connected, waiting up to the connect time for that.
  Status publish(const std::string& command);

 private:
  struct Outgoing {
    std::uint64_t ticket;
    Bytes packet;
  };

  void run();
  bool keep_going(std::unique_lock<std::mutex>& lock) const;
  Result<Link> connect();
  // Serves a connection until it fails (its sentence) or the session ends (none).
  std::optional<std::string> serve(Link& link);
  void take(const std::string& payload);
  void lose(const std::string& failure);

  Printer printer_;
  Timing timing_;
  Clock clock_;
  std::string report_topic_;
  std::string request_topic_;
  Wake wake_;
  mqtt::Reader reader_;  // the connection's bytes; the session's thread alone uses it
  ReportReader reports_;  // the session's thread alone uses it too

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool ended_ = false;
  bool connected_ = false;
  std::uint64_t connection_ = 0;  // counts connections made
  Deadline asked_;
  std::optional<json> report_;
  std::optional<std::string> failure_;
  std::deque<Outgoing> outbox_;
  std::uint64_t queued_ = 0;
  std::uint64_t written_ = 0;

  std::thread thread_;
};

}  // namespace bambu
