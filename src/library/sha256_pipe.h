// SHA-256 of a stream of pieces, computed on a thread of its own so that a copy runs at the speed of
// the slower of copying and hashing rather than their sum.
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

#include "result.h"

namespace library {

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
  bool failed_ = false;
  struct Digest;
  std::unique_ptr<Digest> digest_;
  std::thread hasher_;
};

}  // namespace library
