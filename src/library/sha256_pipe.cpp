/*
 * Computes SHA-256 in three ways over one OpenSSL wrapper: sha256_of_file reads a file in a loop,
 * Sha256Pipe hashes buffers that a copy fills, and Sha256Behind reads back what a copy has
 * written. In both classes a mutex and one condition variable tie the caller to a hasher thread.
 * Pieces in Sha256Pipe circle from free_ through taken_ and to_hash_ back to free_, and are hashed
 * in the order handed over, on which the digest depends. A digest can be finished only once.
 */
#include "library/sha256_pipe.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>

#include "byte_sizes.h"
#include "text.h"

namespace library {
namespace {

constexpr char unavailable[] = "SHA-256 is unavailable on this computer. Reinstall Corvantile.";
constexpr std::size_t piece = mebibytes(1);
// A copy larger than this is hashed on a thread beside it.
constexpr std::uint64_t hashed_inline_up_to = mebibytes(8);

struct Context {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  // Depends on `context` being declared first, since members are initialised in that order. A
  // failure sticks: later updates do nothing and finish() reports it.
  bool failed = !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1;

  void update(const std::uint8_t* bytes, std::size_t length) {
    if (!failed && EVP_DigestUpdate(context.get(), bytes, length) != 1) failed = true;
  }
  Result<std::string> finish() {
    std::array<std::uint8_t, 32> sum{};
    unsigned length = 0;
    if (failed || EVP_DigestFinal_ex(context.get(), sum.data(), &length) != 1) return fail(unavailable);
    return hex::encode_lower(sum);
  }
};

}  // namespace

Result<std::string> sha256_of_file(platform::File& file) {
  Context digest;
  std::vector<std::uint8_t> buffer(piece);
  for (;;) {
    auto read = platform::read_some(file, buffer);
    if (!read) return fail(read.error());
    if (*read == 0) return digest.finish();
    digest.update(buffer.data(), *read);
  }
}

struct Sha256Pipe::Digest : Context {};

Sha256Pipe::Sha256Pipe(std::size_t piece_size) : digest_(std::make_unique<Digest>()) {
  for (auto& piece : pieces_) {
    piece.bytes.resize(piece_size);
    free_.push_back(&piece);
  }
  hasher_ = std::thread([this] { run(); });
}

Sha256Pipe::~Sha256Pipe() {
  {
    std::lock_guard guard(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (hasher_.joinable()) hasher_.join();
}

std::span<std::uint8_t> Sha256Pipe::take_free() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty(); });
  taken_ = free_.front();
  free_.pop_front();
  return taken_->bytes;
}

void Sha256Pipe::hash(std::size_t length) {
  {
    std::lock_guard guard(mutex_);
    taken_->length = length;
    to_hash_.push_back(std::exchange(taken_, nullptr));
  }
  changed_.notify_all();
}

Result<std::string> Sha256Pipe::finish() {
  {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, because the hasher may still be working on a piece it took
    // out. Counting pieces settles it: 3 free and 1 taken but never handed over make 4, so the
    // hasher is idle and the digest can be used without the lock.
    changed_.wait(lock, [this] { return to_hash_.empty() && free_.size() + (taken_ ? 1 : 0) == pieces; });
  }
  return digest_->finish();
}

void Sha256Pipe::run() {
  for (;;) {
    Piece* piece;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !to_hash_.empty(); });
      // Tests the queue rather than closing_, so that pieces already handed over are hashed before
      // the thread ends.
      if (to_hash_.empty()) return;
      piece = to_hash_.front();
      to_hash_.pop_front();
    }
    // Hashed without the lock, so the copy can go on taking and handing over pieces meanwhile.
    digest_->update(piece->bytes.data(), piece->length);
    {
      std::lock_guard guard(mutex_);
      free_.push_back(piece);
    }
    changed_.notify_all();
  }
}

struct Sha256Behind::Digest : Context {};

Sha256Behind::Sha256Behind(platform::File copy, std::uint64_t expected_size)
    : copy_(std::move(copy)), buffer_(piece), digest_(std::make_unique<Digest>()) {
  if (expected_size > hashed_inline_up_to) hasher_ = std::thread([this] { run(); });
}

Sha256Behind::~Sha256Behind() {
  {
    std::lock_guard guard(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (hasher_.joinable()) hasher_.join();
}

void Sha256Behind::copied(std::uint64_t total) {
  {
    std::lock_guard guard(mutex_);
    copied_ = total;
  }
  changed_.notify_all();
}

Result<std::string> Sha256Behind::finish(std::uint64_t total) {
  // The total is set before closing_: the other way round the hasher could wake, see nothing new
  // and end with the last bytes unhashed.
  copied(total);
  {
    std::lock_guard guard(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (hasher_.joinable()) hasher_.join();
  else if (auto hashed = hash_up_to(total); !hashed) failure_ = hashed.error();
  if (failure_) return fail(*failure_);
  return digest_->finish();
}

void Sha256Behind::run() {
  for (;;) {
    std::uint64_t end;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || copied_ > hashed_; });
      if (copied_ <= hashed_) return;
      end = copied_;
    }
    if (auto hashed = hash_up_to(end); !hashed) {
      std::lock_guard guard(mutex_);
      failure_ = hashed.error();
      return;
    }
  }
}

Status Sha256Behind::hash_up_to(std::uint64_t end) {
  while (hashed_ < end) {
    // For an end of 2.5 MiB, full reads take 1, 1 and 0.5 MiB; after a short read the next one
    // continues where it stopped.
    auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end - hashed_));
    auto read = platform::read_at(copy_, std::span(buffer_).first(wanted), hashed_);
    if (!read) return fail(read.error());
    // The file ended before the announced bytes did; without this the loop would never finish.
    if (*read == 0) return fail(platform::error_text(EIO));
    digest_->update(buffer_.data(), *read);
    hashed_ += *read;
  }
  return done();
}

}  // namespace library
