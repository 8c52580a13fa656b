#include "library/sha256_pipe.h"

#include <openssl/evp.h>

#include "text.h"

namespace library {

struct Sha256Pipe::Digest {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256Pipe::Sha256Pipe(std::size_t piece_size) : digest_(std::make_unique<Digest>()) {
  for (auto& piece : pieces_) {
    piece.bytes.resize(piece_size);
    free_.push_back(&piece);
  }
  failed_ = !digest_->context || EVP_DigestInit_ex(digest_->context.get(), EVP_sha256(), nullptr) != 1;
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
    changed_.wait(lock, [this] { return to_hash_.empty() && free_.size() + (taken_ ? 1 : 0) == pieces; });
  }
  std::array<std::uint8_t, 32> sum{};
  unsigned length = 0;
  if (failed_ || EVP_DigestFinal_ex(digest_->context.get(), sum.data(), &length) != 1)
    return fail("SHA-256 is unavailable on this computer. Reinstall Corvantile.");
  return hex::encode_lower(sum);
}

void Sha256Pipe::run() {
  for (;;) {
    Piece* piece;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !to_hash_.empty(); });
      if (to_hash_.empty()) return;
      piece = to_hash_.front();
      to_hash_.pop_front();
    }
    if (!failed_ && EVP_DigestUpdate(digest_->context.get(), piece->bytes.data(), piece->length) != 1) failed_ = true;
    {
      std::lock_guard guard(mutex_);
      free_.push_back(piece);
    }
    changed_.notify_all();
  }
}

}  // namespace library
