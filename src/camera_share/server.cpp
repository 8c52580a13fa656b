/*
 * Serves the shared picture over plain HTTP/1.1, one request per connection. One thread accepts on
 * all listeners and gives each connection a detached thread, which reads the head, checks the key
 * and answers with a snapshot or an endless stream. New pictures replace the latest one in the
 * shared state and wake the streams. That state is held by shared pointer, so it outlives the
 * Server while a connection thread still runs. Stopping goes in a fixed order: accepting ends, the
 * streams are woken, then the open connections are cut and awaited.
 */
#include "camera_share/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <string_view>

#include "byte_sizes.h"
#include "edition.h"

namespace camera_share {
namespace {

using Clock = std::chrono::steady_clock;
using Digest = std::array<unsigned char, 32>;

constexpr std::size_t most_head_bytes = kibibytes(8);
constexpr std::chrono::seconds head_within{10};
// A client that takes an answer or a stream's part slower than this is dropped, with its picture.
constexpr std::chrono::seconds send_within{10};
constexpr int poll_every_ms = 100;
constexpr char boundary[] = "cvshare";

// Keys are compared as SHA-256 digests, so both sides are 32 bytes whatever length the client
// sent.
Digest digest_of(std::string_view text) {
  Digest digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

// Sends all of `bytes` before `deadline`; false once the client is gone or too slow to take them.
bool send_all(int socket, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that would end the
    // program. MSG_DONTWAIT keeps a full socket from blocking past the deadline; the poll below
    // waits instead.
    ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Whole milliseconds only, so less than one left counts as none.
    if (left <= 0) return false;
    pollfd ready{socket, POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool send_all(int socket, std::string_view bytes) { return send_all(socket, bytes, Clock::now() + send_within); }

std::string_view text_of(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

void answer_status(int socket, std::string_view status) {
  send_all(socket, "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// A connection over the limit: what it sent so far (up to a head's worth) is read first, so that
// closing it does not reset the connection before the client reads the answer.
void refuse_busy(int socket) {
  char buffer[1024];
  std::size_t drained = 0;
  // Takes only what has already arrived, because this runs on the accepting thread. The size is
  // checked before each read of up to 1024 bytes, so at most 8191 + 1024 = 9215 bytes are taken.
  for (ssize_t got; drained < most_head_bytes && (got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
    drained += static_cast<std::size_t>(got);
  answer_status(socket, "503 Service Unavailable");
  ::shutdown(socket, SHUT_WR);
  ::close(socket);
}

// The request's head, up to its empty line; none when it is too large, too slow or cut off.
std::optional<std::string> read_head(int socket) {
  std::string head;
  auto until = Clock::now() + head_within;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd ready{socket, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::min<long long>(left, poll_every_ms))) < 0 && errno != EINTR) return std::nullopt;
    // After a timeout or an interrupted poll, revents is still 0 and the loop looks at the clock
    // again. A hang-up goes on to recv, which reports the end.
    if (!(ready.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    head.append(buffer, static_cast<std::size_t>(got));
    if (head.size() > most_head_bytes) return std::nullopt;
  }
  return head;
}

// The value of `name` in the target's query, percent-encoding left as it is (a key is hexadecimal).
std::optional<std::string_view> query_value(std::string_view target, std::string_view name) {
  auto question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(question + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto equals = pair.find('=');
    if (pair.substr(0, equals) == name) return equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  }
  return std::nullopt;
}

}  // namespace

// Everything the accepting thread, the connection threads and the Server share. The listeners and
// the key are set before any thread starts; the pictures and the connections each have their own
// mutex.
struct Server::State {
  std::vector<int> listeners;
  Digest key;
  Pictures pictures;
  std::atomic<bool> stopping{false};
  std::mutex connections_mutex;
  std::condition_variable connections_ended;
  std::set<int> connections;

  bool key_matches(std::string_view given) const {
    Digest digest = digest_of(given);
    // CRYPTO_memcmp takes the same time wherever the digests differ, so timing does not tell how
    // close a guess was.
    return CRYPTO_memcmp(digest.data(), key.data(), key.size()) == 0;
  }

  // The latest picture newer than `seen`, waiting for one; none once the share stops.
  std::shared_ptr<const Bytes> next_picture(std::uint64_t& seen) {
    std::unique_lock guard(pictures.mutex);
    // Compares for any other number, not the next one: a client that saw picture 4 and was slow
    // gets 7 directly, without 5 and 6.
    pictures.changed.wait(guard, [&] { return pictures.stopping || (pictures.latest && pictures.sequence != seen); });
    if (pictures.stopping) return nullptr;
    seen = pictures.sequence;
    return pictures.latest;
  }

  void stream(int socket) {
    if (!send_all(socket, std::string("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=") + boundary +
                              "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"))
      return;
    std::uint64_t seen = 0;
    while (auto picture = next_picture(seen)) {
      std::string head = std::string("--") + boundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                         std::to_string(picture->size()) + "\r\n\r\n";
      // One deadline covers the part's head, picture and line end together; each new picture gets
      // a fresh one.
      auto deadline = Clock::now() + send_within;
      if (!send_all(socket, head, deadline) || !send_all(socket, text_of(*picture), deadline) || !send_all(socket, "\r\n", deadline)) return;
    }
  }

  void snapshot(int socket) {
    std::shared_ptr<const Bytes> picture;
    {
      // Only the pointer is taken under the lock. The picture then stays alive while it is sent,
      // even when a newer one replaces it, and a slow client does not block take_picture.
      std::lock_guard guard(pictures.mutex);
      picture = pictures.latest;
    }
    if (!picture) return answer_status(socket, "503 Service Unavailable");
    auto deadline = Clock::now() + send_within;
    if (send_all(socket, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nCache-Control: no-store\r\nContent-Length: " +
                             std::to_string(picture->size()) + "\r\nConnection: close\r\n\r\n", deadline))
      send_all(socket, text_of(*picture), deadline);
  }

  void serve(int socket) {
    auto head = read_head(socket);
    if (!head) return;
    std::string_view line = std::string_view(*head).substr(0, head->find("\r\n"));
    auto first_space = line.find(' ');
    // Without a first space the search starts at the line's end and finds nothing. In "GET
    // /snapshot?key=ab HTTP/1.1" the spaces are at 3 and 20, so the target is the 16 characters
    // between them.
    auto second_space = line.find(' ', first_space == std::string_view::npos ? line.size() : first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) return answer_status(socket, "400 Bad Request");
    std::string_view method = line.substr(0, first_space);
    std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
    if (method != "GET") return answer_status(socket, "405 Method Not Allowed");
    auto given = query_value(target, "key");
    // Checked before the path, so a request without the key gets 403 whether or not the path
    // exists.
    if (!given || !key_matches(*given)) return answer_status(socket, "403 Forbidden");
    std::string_view path = target.substr(0, target.find('?'));
    if (path == "/snapshot") return snapshot(socket);
    if (path == "/stream") return stream(socket);
    answer_status(socket, "404 Not Found");
  }

  void serve_and_close(int socket) {
    serve(socket);
    std::lock_guard guard(connections_mutex);
    // Erased and closed under one lock: the system may give the number to a new connection as soon
    // as it is closed, and the destructor must not find a stale entry for it.
    connections.erase(socket);
    ::close(socket);
    connections_ended.notify_all();
  }
};

Server::Server(std::shared_ptr<State> state, int port) : state_(std::move(state)), port_(port) {
  accepting_ = std::thread([this] { accept_loop(); });
}

// Looks for one port that is free on every address, since the share reports a single port. If it
// is in use on any of them, the listeners opened so far are closed and the next port is tried; any
// other trouble ends the search with its own message.
Result<std::unique_ptr<Server>> Server::start(const std::vector<std::string>& addresses, const std::string& key) {
  if (addresses.empty()) return fail(edition::share_no_address);
  for (int port = first_port; port <= last_port; ++port) {
    std::vector<int> listeners;
    bool taken = false;
    std::optional<std::string> problem;
    for (const std::string& address : addresses) {
      sockaddr_in place{};
      place.sin_family = AF_INET;
      place.sin_port = htons(static_cast<std::uint16_t>(port));
      if (::inet_pton(AF_INET, address.c_str(), &place.sin_addr) != 1) {
        problem = edition::share_no_address;
        break;
      }
      int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      int yes = 1;
      // Lets a share start again on a port where connections of the last one are still in
      // TIME_WAIT.
      if (listener >= 0) ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&place), sizeof place) != 0 || ::listen(listener, 32) != 0) {
        // errno is read before close, which could overwrite it.
        taken = errno == EADDRINUSE;
        if (!taken) problem = edition::share_cannot_listen(address);
        if (listener >= 0) ::close(listener);
        break;
      }
      listeners.push_back(listener);
    }
    if (listeners.size() == addresses.size()) {
      auto state = std::make_shared<State>();
      state->listeners = std::move(listeners);
      state->key = digest_of(key);
      return std::unique_ptr<Server>(new Server(std::move(state), port));
    }
    for (int listener : listeners) ::close(listener);
    if (problem) return fail(*problem);
    if (!taken) break;
  }
  return fail(edition::share_ports_in_use);
}

void Server::accept_loop() {
  std::vector<pollfd> watched;
  for (int listener : state_->listeners) watched.push_back({listener, POLLIN, 0});
  while (!state_->stopping) {
    // Returns at least every 100 ms, so the destructor's join does not wait for a client to
    // connect.
    if (::poll(watched.data(), watched.size(), poll_every_ms) <= 0) continue;
    for (const pollfd& each : watched) {
      if (!(each.revents & POLLIN)) continue;
      // The listeners do not block, so a client that left between poll and accept gives an error
      // here instead of holding up the loop.
      int socket = ::accept4(each.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) continue;
      std::unique_lock guard(state_->connections_mutex);
      if (static_cast<int>(state_->connections.size()) >= most_connections) {
        // Unlocked first, because answering a slow client would otherwise keep finished
        // connections from leaving the set.
        guard.unlock();
        refuse_busy(socket);
        continue;
      }
      // Entered before its thread starts, so the destructor can cut it and the thread finds its
      // entry to erase.
      state_->connections.insert(socket);
      guard.unlock();
      std::thread([state = state_, socket] { state->serve_and_close(socket); }).detach();
    }
  }
}

void Server::take_picture(Bytes picture) {
  std::lock_guard guard(state_->pictures.mutex);
  state_->pictures.latest = std::make_shared<const Bytes>(std::move(picture));
  ++state_->pictures.sequence;
  state_->pictures.changed.notify_all();
}

Server::~Server() {
  state_->stopping = true;
  // Joined before the listeners are closed, as the loop still polls them, and before the
  // connections are cut, so that none is added afterwards.
  if (accepting_.joinable()) accepting_.join();
  for (int listener : state_->listeners) ::close(listener);
  {
    std::lock_guard guard(state_->pictures.mutex);
    state_->pictures.stopping = true;
    state_->pictures.latest.reset();
    state_->pictures.changed.notify_all();
  }
  // Each connection is cut, and its thread closes it.
  std::unique_lock guard(state_->connections_mutex);
  // Shutdown makes a waiting read or send end but keeps the descriptor's number taken until its
  // own thread closes it.
  for (int socket : state_->connections) ::shutdown(socket, SHUT_RDWR);
  // The wait lets go of the mutex, which the ending threads need to erase their entries. A thread
  // still running after five seconds keeps the state alive itself.
  state_->connections_ended.wait_for(guard, std::chrono::seconds(5), [&] { return state_->connections.empty(); });
}

}  // namespace camera_share
