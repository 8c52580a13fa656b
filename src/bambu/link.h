// One TLS connection to a printer over TCP, on a non-blocking socket: every wait has an end and
// can be cut short by a wake-up from another thread. The server's certificate is judged by the
// caller's check at the handshake, before the caller can send a byte.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "result.h"

namespace bambu {

using Deadline = std::chrono::steady_clock::time_point;

// Why a connection failed: `text` is a reason inside a sentence, or a whole sentence for a
// refused certificate.
struct LinkFailure {
  std::string text;
  enum class Kind { unreachable, timed_out, certificate, lost, woken } kind = Kind::unreachable;
};

// Takes the DER of the server's public key, or answers the sentence it is refused with.
using KeyCheck = std::function<Status(std::span<const std::uint8_t> public_key)>;

// Wakes the thread waiting on a connection (an eventfd).
class Wake {
 public:
  Wake();
  ~Wake();
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;
  void signal() const;
  void clear() const;
  int fd() const { return fd_; }

 private:
  int fd_;
};

class Link {
 public:
  static Result<Link, LinkFailure> open(const std::string& host, std::uint16_t port, Deadline until,
                                        const KeyCheck& check, const Wake& wake);
  Link(Link&&) noexcept;
  Link& operator=(Link&&) noexcept;
  ~Link();

  Result<Done, LinkFailure> write(std::span<const std::uint8_t> bytes, Deadline until);
  // Reads what has come into `into`, waiting until `until` or a wake-up; 0 bytes: nothing came.
  Result<std::size_t, LinkFailure> read(std::span<std::uint8_t> into, Deadline until);

 private:
  Link(int socket, SSL* ssl, const Wake& wake) : socket_(socket), ssl_(ssl), wake_(&wake) {}
  void close();

  int socket_ = -1;
  SSL* ssl_ = nullptr;
  const Wake* wake_ = nullptr;
};

}  // namespace bambu
