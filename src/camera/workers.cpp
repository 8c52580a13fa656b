/*
 * Fetches camera pictures on background threads, so that the page's asks are answered from memory.
 * latest_picture finds or starts the worker for an address and waits on its condition variable;
 * the worker's thread loops through read_once and leaves each picture with keep or each failure
 * with tell. Each ask renews last_asked, and still_wanted ends a worker whose asks have stopped or
 * when the program is stopping. Where both locks are needed, table_mutex is taken before the
 * worker's own mutex; the reverse order could deadlock.
 */
#include "camera/workers.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "camera/picture_stream.h"
#include "camera/sources.h"
#include "edition.h"
#include "http.h"
#include "printers/certificate_pins.h"
#include "runtime.h"

namespace camera {
namespace {

using Clock = std::chrono::steady_clock;

// A snapshot address is asked again this often; a failed one this much later.
constexpr std::chrono::milliseconds snapshot_every{500};
constexpr std::chrono::milliseconds again_after_failure{1000};

// State shared between one fetching thread and the callers asking for its pictures. Every field
// but the two primitives is touched under mutex once the thread runs.
struct Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<const Bytes> picture;
  // Goes up by one with each picture kept; answered is the number last handed out. The two differ
  // while a picture waits to be fetched, and all callers for the address share them.
  std::uint64_t sequence = 0;
  std::uint64_t answered = 0;
  // Stays set until the next picture is kept, so an old picture is not served while the camera is
  // failing.
  std::optional<std::string> failure;
  Clock::time_point last_asked = Clock::now();
};

std::mutex table_mutex;
std::map<std::string, std::shared_ptr<Worker>> workers;

// Whether the worker is still asked for; once it is not, it leaves the table.
bool still_wanted(const std::string& source, Worker& worker) {
  // Both locks are held while the age is checked and the entry erased, so no ask can renew the
  // worker between the two.
  std::lock_guard table(table_mutex);
  std::lock_guard guard(worker.mutex);
  if (!runtime::stopping() && Clock::now() - worker.last_asked < idle_end) return true;
  workers.erase(source);
  return false;
}

// A new picture replaces the pointer, not the bytes behind it, and clears any failure, since the
// camera evidently answers again.
void keep(Worker& worker, Bytes picture) {
  std::lock_guard guard(worker.mutex);
  worker.picture = std::make_shared<const Bytes>(std::move(picture));
  ++worker.sequence;
  worker.failure.reset();
  worker.changed.notify_all();
}

void tell(Worker& worker, std::string failure) {
  std::lock_guard guard(worker.mutex);
  worker.failure = std::move(failure);
  worker.changed.notify_all();
}

// Puts a transfer failure into a sentence for the user. A sink failure already carries one, made
// by the callbacks in read_once, and passes unchanged.
std::string failure_text(const http::Failure& failure, const CameraAddress& address) {
  using Kind = http::Failure::Kind;
  switch (failure.kind) {
    case Kind::sink: return failure.text;
    case Kind::certificate: return edition::camera_certificate_changed(address.place);
    case Kind::not_found: return edition::camera_no_answer(edition::camera_name_not_found);
    case Kind::refused: return edition::camera_no_answer(edition::camera_refused);
    case Kind::timed_out: return edition::camera_no_answer(edition::camera_stalled);
    case Kind::too_large: return edition::camera_picture_over_cap;
    case Kind::closing: return edition::closing;
    default: {
      // Full stops at the end are dropped because the reason goes inside another sentence:
      // "Reset." becomes "Reset".
      std::string reason = failure.text;
      while (reason.ends_with('.')) reason.pop_back();
      return edition::camera_no_answer(reason);
    }
  }
}

// One exchange with the camera: a stream read until it ends, or one snapshot. Answers whether it
// was a snapshot (to be asked again), or the failure to tell.
Result<bool> read_once(const std::string& source, Worker& worker, const CameraAddress& address) {
  std::optional<PictureStream> stream;
  bool snapshot = false;
  Bytes whole;
  http::Request request{.url = address.url,
                        .schemes = http::Schemes::http_and_https,
                        .proxy = http::Proxy::none,
                        .limits = {.slowest = 1, .stall = std::chrono::seconds(10)},
                        .any_authentication = true};
  // The Content-Type decides the mode before the body comes: a boundary makes a stream, a picture
  // type a snapshot, and anything else ends the exchange.
  request.head_check = [&](const http::Response& head) -> Status {
    if (head.status < 200 || head.status > 299) return fail(edition::camera_no_answer(edition::camera_answered_status(head.status)));
    if (auto boundary = stream_boundary(head.content_type)) {
      stream.emplace(*boundary, [&worker](Bytes picture) { keep(worker, std::move(picture)); });
      return done();
    }
    if (!is_picture_type(head.content_type)) return fail(edition::camera_answer_not_pictures);
    snapshot = true;
    return done();
  };
  if (address.https)
    request.certificate_check = [&](std::span<const std::uint8_t> public_key) {
      auto taken = printers::certificate_pins().take(address.place, public_key);
      // A pin store that fails counts as a refusal, just like a key that does not match.
      return taken && *taken;
    };
  auto sent = http::send(request, [&](std::span<const std::uint8_t> bytes) -> Status {
    // Asked for each chunk because a stream may never end by itself; this is how an idle worker
    // leaves it.
    if (!still_wanted(source, worker)) return fail(edition::closing);
    if (stream) return stream->feed(bytes);
    // A snapshot has no part lengths, so its cap is kept here, before the buffer grows.
    if (whole.size() + bytes.size() > most_picture_bytes) return fail(edition::camera_picture_over_cap);
    whole.insert(whole.end(), bytes.begin(), bytes.end());
    return done();
  });
  if (!sent) return fail(failure_text(sent.failure(), address));
  if (!snapshot && !stream) return fail(edition::camera_no_answer(edition::camera_answered_status(sent->status)));
  if (snapshot) {
    // The type header alone is not believed. PNG passes here, while parts of a stream must begin
    // like a JPEG.
    if (!begins_like_picture(whole)) return fail(edition::camera_answer_not_pictures);
    keep(worker, std::move(whole));
  } else {
    // A stream that ends is read again, as a camera that restarted.
  }
  return snapshot;
}

// Waits `span` unless the worker stops being wanted first; false when it did.
bool wait_while_wanted(const std::string& source, Worker& worker, std::chrono::milliseconds span) {
  auto until = Clock::now() + span;
  while (Clock::now() < until) {
    if (!still_wanted(source, worker)) return false;
    // Sleeps at most 100 ms at a time, so a worker no longer wanted ends soon. A remainder that
    // has just gone negative makes the sleep return at once.
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(100), until - Clock::now()));
  }
  return still_wanted(source, worker);
}

// The thread's whole life. A refused address is not dropped but told again every second, so
// callers hear the reason for as long as they ask.
void run(const std::string& source, const std::shared_ptr<Worker>& worker) {
  auto address = read_camera_address(source);
  while (still_wanted(source, *worker)) {
    if (!address) {
      tell(*worker, edition::camera_address_refused);
      if (!wait_while_wanted(source, *worker, again_after_failure)) return;
      continue;
    }
    auto read = read_once(source, *worker, *address);
    // Checked before tell, so that the "closing" failure made by giving up a stream is not shown
    // as the camera's.
    if (!still_wanted(source, *worker)) return;
    if (!read) tell(*worker, read.error());
    // A snapshot is asked for again after 500 ms, an ended stream at once, and a failure after
    // 1000 ms.
    if (!wait_while_wanted(source, *worker, read ? (*read ? snapshot_every : std::chrono::milliseconds(0)) : again_after_failure)) return;
  }
}

std::shared_ptr<Worker> asked_worker(const std::string& source) {
  std::lock_guard table(table_mutex);
  auto& slot = workers[source];
  if (slot) {
    std::lock_guard guard(slot->mutex);
    slot->last_asked = Clock::now();
    return slot;
  }
  slot = std::make_shared<Worker>();
  // The detached thread gets its own copies of the address and the shared pointer, so the worker
  // outlives its table entry. Its first still_wanted waits until this function lets go of
  // table_mutex.
  std::thread(run, source, slot).detach();
  return slot;
}

}  // namespace

// If no newer picture comes within the wait, the last one is answered again. A standing failure
// ends the wait at once and goes before any picture held.
Result<Bytes> latest_picture(const std::string& source, std::chrono::milliseconds newer_within) {
  auto worker = asked_worker(source);
  std::unique_lock guard(worker->mutex);
  // Before the first picture the page hears "waiting" at once; after it, the ask waits for the next.
  if (worker->picture) worker->changed.wait_for(guard, newer_within, [&] { return worker->sequence > worker->answered || worker->failure; });
  if (worker->failure) return fail(*worker->failure);
  if (!worker->picture) return fail("waiting");
  worker->answered = worker->sequence;
  return Bytes(*worker->picture);
}

}  // namespace camera
