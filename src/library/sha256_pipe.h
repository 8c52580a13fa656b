// SHA-256 of a file, and SHA-256 beside a copy, so that a copy runs at the speed of the slower of copying and hashing
// rather than their sum: of the pieces a copy passes through its buffers (Sha256Pipe), or of the
// copy itself, read back from the cache while the kernel copies on (Sha256Behind).
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "result.h"

namespace library {

// The SHA-256 of the rest of an open file, read from its position in 1 MiB pieces, as 64
// lower-case hexadecimal digits.
Result<std::string> sha256_of_file(platform::File& file);

class Sha256Pipe {
 public:
  static constexpr std::size_t pieces = 4;

  explicit Sha256Pipe(std::size_t piece_size);
  ~Sha256Pipe();
  Sha256Pipe(const Sha256Pipe&) = delete;
  Sha256Pipe& operator=(const Sha256Pipe&) = delete;

  // A piece the hasher is done with, to be filled; waits while all are in use.
  std::span<std::uint8_t> take_free();
  // Hands the first `length` bytes of the piece last taken to the hasher.
  void hash(std::size_t length);
  // Waits for every piece handed over; the digest as 64 lower-case hexadecimal digits.
  Result<std::string> finish();

 private:
  struct Piece {
    std::vector<std::uint8_t> bytes;
    std::size_t length = 0;
  };
  void run();

  std::array<Piece, pieces> pieces_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece*> free_;
  std::deque<Piece*> to_hash_;
  Piece* taken_ = nullptr;
  bool closing_ = false;
  struct Digest;
  std::unique_ptr<Digest> digest_;
  std::thread hasher_;
};

// Hashes the bytes a copy has put into a file, read back from it, on a thread of its own that
// follows the copy; a copy of one piece is hashed on the caller's thread at the end.
class Sha256Behind {
 public:
  Sha256Behind(platform::File copy, std::uint64_t expected_size);
  ~Sha256Behind();
  Sha256Behind(const Sha256Behind&) = delete;
  Sha256Behind& operator=(const Sha256Behind&) = delete;

  // The first `total` bytes of the file are written.
  void copied(std::uint64_t total);
  // Hashes the rest up to `total` and answers the digest as 64 lower-case hexadecimal digits; a
  // failed read of the copy is the answer.
  Result<std::string> finish(std::uint64_t total);

 private:
  void run();
  Status hash_up_to(std::uint64_t end);

  platform::File copy_;
  std::vector<std::uint8_t> buffer_;
  struct Digest;
  std::unique_ptr<Digest> digest_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t copied_ = 0;
  std::uint64_t hashed_ = 0;  // by the hasher alone
  bool closing_ = false;
  std::optional<std::string> failure_;
  std::thread hasher_;
};

}  // namespace library
