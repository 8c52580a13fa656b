/*
 * Connects over TCP, makes the TLS handshake, hands the server's public key to the caller's check,
 * and then carries bytes. Link::open runs these steps in order and returns a Link only if all
 * succeed. As the socket does not block, an OpenSSL call may stop halfway: tls_failure then names
 * the event to wait for, wait_for sleeps until it comes, and the call is repeated. A Wake cuts
 * short connecting and reading, but not writing. A Link keeps only a pointer to its Wake, which
 * must outlive it.
 */
#include "bambu/link.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "platform/system.h"

namespace bambu {
namespace {

using Kind = LinkFailure::Kind;

enum class Waited { ready, timed_out, woken };

// Rounds up, so that 0.3 ms left waits 1 ms instead of spinning on zero timeouts. A deadline
// already past gives 0, and a distant one is capped at what poll accepts.
int milliseconds_until(Deadline until) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits for the socket, until `until` or, given a wake, its signal.
Waited wait_for(int socket, short events, Deadline until, const Wake* wake) {
  for (;;) {
    // poll skips a negative descriptor, so without a wake the second entry is inert. The time left
    // is worked out anew each round, so interruptions do not extend the deadline.
    pollfd watched[2] = {{socket, events, 0}, {wake ? wake->fd() : -1, POLLIN, 0}};
    int ready = ::poll(watched, 2, milliseconds_until(until));
    if (ready < 0 && errno == EINTR) continue;
    // Looked at first, so a wake-up wins when the socket is ready too.
    if (ready > 0 && (watched[1].revents & POLLIN)) return Waited::woken;
    // Also covers an error or hang-up on the socket; the caller's next call on it brings out the
    // reason.
    if (ready > 0) return Waited::ready;
    if (ready == 0 || milliseconds_until(until) == 0) return Waited::timed_out;
  }
}

std::string reason_of(int error) {
  std::string words = platform::system_error_text(error);
  // The reason is placed inside a sentence: "Connection refused" becomes "connection refused".
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

LinkFailure waited_failure(Waited waited) {
  return waited == Waited::woken ? LinkFailure{"", Kind::woken} : LinkFailure{"", Kind::timed_out};
}

Result<int, LinkFailure> connect_tcp(const std::string& host, std::uint16_t port, Deadline until, const Wake& wake) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return LinkFailure{"its name was not found on the network"};
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  int socket = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
  if (socket < 0) return LinkFailure{reason_of(errno)};
  // EINPROGRESS is the usual answer of a non-blocking connect and means the attempt goes on.
  if (::connect(socket, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) {
    // Kept before close, which may change errno.
    int error = errno;
    ::close(socket);
    return LinkFailure{reason_of(error)};
  }
  Waited waited = wait_for(socket, POLLOUT, until, &wake);
  int error = 0;
  socklen_t length = sizeof error;
  // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
  if (waited == Waited::ready && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
    return socket;
  ::close(socket);
  if (waited != Waited::ready) return waited_failure(waited);
  return LinkFailure{reason_of(error)};
}

// What a failed TLS call means; none when it only has to wait for the socket.
std::optional<LinkFailure> tls_failure(SSL* ssl, int returned, short& events) {
  switch (SSL_get_error(ssl, returned)) {
    case SSL_ERROR_WANT_READ: events = POLLIN; return std::nullopt;
    case SSL_ERROR_WANT_WRITE: events = POLLOUT; return std::nullopt;
    case SSL_ERROR_ZERO_RETURN: return LinkFailure{"the printer closed the connection", Kind::lost};
    case SSL_ERROR_SYSCALL:
      // Callers zero errno before each TLS call, so a leftover value is not taken for the reason
      // here.
      return errno == 0 ? LinkFailure{"the printer closed the connection", Kind::lost}
                        : LinkFailure{reason_of(errno), Kind::lost};
    default: return LinkFailure{"the secure connection failed", Kind::lost};
  }
}

SSL_CTX* client_context() {
  // Made once, on first use, and shared by all links. If that fails it stays null, and Link::open
  // reports it each time.
  static SSL_CTX* context = [] {
    SSL_CTX* made = SSL_CTX_new(TLS_client_method());
    if (made) {
      SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
      // The printer's certificate is its own: the key check after the handshake judges it.
      SSL_CTX_set_verify(made, SSL_VERIFY_NONE, nullptr);
      SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_OFF);
    }
    return made;
  }();
  return context;
}

Status check_key(SSL* ssl, const KeyCheck& check) {
  X509* certificate = SSL_get1_peer_certificate(ssl);
  if (!certificate) return fail("");
  unsigned char* der = nullptr;
  // Encodes the public key alone, so a renewed certificate with the same key gives the same bytes.
  // OpenSSL allocates `der`, which is freed after the check: the check must not keep the span.
  int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
  X509_free(certificate);
  if (length <= 0) return fail("");
  Status taken = check(std::span<const std::uint8_t>(der, static_cast<std::size_t>(length)));
  OPENSSL_free(der);
  return taken;
}

}  // namespace

Wake::Wake() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
Wake::~Wake() {
  if (fd_ >= 0) ::close(fd_);
}
// The counter stays readable until cleared, so a signal sent before the other thread starts
// waiting is not lost.
void Wake::signal() const {
  std::uint64_t one = 1;
  static_cast<void>(::write(fd_, &one, sizeof one));
}
void Wake::clear() const {
  std::uint64_t count = 0;
  // One read takes the whole count: three signals need one clear. With no signal pending it
  // returns at once.
  static_cast<void>(::read(fd_, &count, sizeof count));
}

Result<Link, LinkFailure> Link::open(const std::string& host, std::uint16_t port, Deadline until,
                                     const KeyCheck& check, const Wake& wake) {
  auto socket = connect_tcp(host, port, until, wake);
  if (!socket) return socket.failure();
  SSL_CTX* context = client_context();
  SSL* ssl = context ? SSL_new(context) : nullptr;
  if (!ssl) {
    ::close(*socket);
    return LinkFailure{"the secure connection could not be set up"};
  }
  // From here the Link owns the socket and the SSL object, so each early return below releases
  // both.
  Link link(*socket, ssl, wake);
  SSL_set_fd(ssl, *socket);
  for (;;) {
    errno = 0;
    int returned = SSL_connect(ssl);
    if (returned == 1) break;
    short events = 0;
    if (auto failure = tls_failure(ssl, returned, events)) {
      // Until the handshake is done there is no connection to lose, so the kind set by tls_failure
      // is replaced.
      failure->kind = Kind::unreachable;
      if (failure->text == "the secure connection failed") failure->text = "the secure connection could not be made";
      return *failure;
    }
    if (Waited waited = wait_for(*socket, events, until, &wake); waited != Waited::ready) return waited_failure(waited);
  }
  if (Status taken = check_key(ssl, check); !taken) return LinkFailure{taken.error(), Kind::certificate};
  return link;
}

// The source is left with -1 and null, so its destructor closes nothing.
Link::Link(Link&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), ssl_(std::exchange(other.ssl_, nullptr)), wake_(other.wake_) {}

Link& Link::operator=(Link&& other) noexcept {
  if (this != &other) {
    close();
    socket_ = std::exchange(other.socket_, -1);
    ssl_ = std::exchange(other.ssl_, nullptr);
    wake_ = other.wake_;
  }
  return *this;
}

Link::~Link() { close(); }

void Link::close() {
  if (ssl_) SSL_free(ssl_);
  // SSL_set_fd leaves the socket with its owner, so freeing the SSL object does not close it.
  if (socket_ >= 0) ::close(socket_);
  ssl_ = nullptr;
  socket_ = -1;
}

Result<Done, LinkFailure> Link::write(std::span<const std::uint8_t> bytes, Deadline until) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    errno = 0;
    // After a wait the call is repeated with the same bytes, as OpenSSL requires; `bytes` moves on
    // only after a success.
    int returned = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written);
    if (returned == 1) {
      bytes = bytes.subspan(written);
      continue;
    }
    short events = 0;
    if (auto failure = tls_failure(ssl_, returned, events)) return *failure;
    // A wake-up is no reason to stop writing: a packet goes whole or not at all.
    if (wait_for(socket_, events, until, nullptr) == Waited::timed_out)
      return LinkFailure{"the printer stopped taking data", Kind::lost};
  }
  return Done{};
}

Result<std::size_t, LinkFailure> Link::read(std::span<std::uint8_t> into, Deadline until) {
  for (;;) {
    std::size_t got = 0;
    errno = 0;
    // Tried before any wait, because OpenSSL may already hold decrypted bytes while the socket
    // itself has nothing to read.
    int returned = SSL_read_ex(ssl_, into.data(), into.size(), &got);
    if (returned == 1) return got;
    short events = 0;
    if (auto failure = tls_failure(ssl_, returned, events)) return *failure;
    // A timeout and a wake-up look alike to the caller. The wake is not cleared here, so until
    // someone clears it, later waits end at once.
    if (wait_for(socket_, events, until, wake_) != Waited::ready) return std::size_t{0};
  }
}

}  // namespace bambu
