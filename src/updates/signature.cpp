/*
 * Reads minisign key and signature texts and checks a file against them. The texts arrive as
 * Base64 of a whole file whose key and signature lines are Base64 again, so lines_of undoes the
 * outer layer and the two readers the inner one, cutting fields at fixed offsets. verify compares
 * the key ids, then checks the signature over the file, and last the global signature, which ties
 * the trusted comment to the first. libsodium is set up on the way into both paths.
 */
#include "updates/signature.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace updates {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t read_piece = 1 << 20;

bool sodium_ready() {
  // Runs once, on the first call, and keeps its answer, a failure included. sodium_init gives 1
  // when the library was already set up, so that counts as ready too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The bytes of strict Base64 text of at most `most` bytes, or none.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text, std::size_t most) {
  std::vector<std::uint8_t> bytes(most + 1);
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, a space, a line break or leftover text makes
  // the whole decoding fail.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

// The file's lines, each without its "\n" (and a "\r" before it); none when the text is not Base64.
std::optional<std::vector<std::string>> lines_of(std::string_view file_base64, std::size_t most) {
  if (!sodium_ready()) return std::nullopt;
  auto file = decode(file_base64, most);
  if (!file) return std::nullopt;
  std::vector<std::string> lines;
  std::string_view rest(reinterpret_cast<const char*>(file->data()), file->size());
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    // A final "\n" leaves nothing over and starts no further line: "a\nb\n" gives two lines,
    // "a\n\nb" three, the middle one empty.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return lines;
}

// Copies as many bytes as the target array holds. The caller must settle the source's length
// first, as the readers do: offset 10 plus 64 bytes ends exactly at 74.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from, std::size_t offset) {
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N, to.begin());
}

// What the signature covers: the bytes themselves, or their BLAKE2b-512.
Result<std::vector<std::uint8_t>> signed_message(const Signature& signature, const platform::File& file) {
  std::vector<std::uint8_t> piece(read_piece);
  std::vector<std::uint8_t> whole;
  crypto_generichash_state hash;
  // No key is given, and the largest output, 64 bytes, makes this the plain BLAKE2b-512.
  crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  // The offset is counted here from 0, so it does not matter where writing the download left the
  // file's position.
  for (std::uint64_t offset = 0;;) {
    auto got = platform::read_at(file, piece, offset);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    offset += *got;
    // A prehashed signature needs one piece in memory at a time. The other kind needs the whole
    // file at once, because the check below takes the message in one span.
    if (signature.prehashed)
      crypto_generichash_update(&hash, piece.data(), *got);
    else
      whole.insert(whole.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  if (!signature.prehashed) return whole;
  std::vector<std::uint8_t> digest(crypto_generichash_BYTES_MAX);
  crypto_generichash_final(&hash, digest.data(), digest.size());
  return digest;
}

}  // namespace

std::optional<PublicKey> read_public_key(std::string_view file_base64) {
  auto lines = lines_of(file_base64, 1024);
  if (!lines || lines->size() != 2 || !(*lines)[0].starts_with(untrusted_prefix)) return std::nullopt;
  // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key.
  auto key_line = decode((*lines)[1], 42);
  if (!key_line || key_line->size() != 42 || (*key_line)[0] != 'E' || (*key_line)[1] != 'd') return std::nullopt;
  PublicKey key;
  copy_into(key.id, *key_line, 2);
  copy_into(key.key, *key_line, 10);
  return key;
}

std::optional<Signature> read_signature(std::string_view file_base64) {
  auto lines = lines_of(file_base64, 4096);
  if (!lines || lines->size() != 4 || !(*lines)[0].starts_with(untrusted_prefix) ||
      !(*lines)[2].starts_with(trusted_prefix))
    return std::nullopt;
  // 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature. The global line is a
  // bare 64-byte signature.
  auto signature_line = decode((*lines)[1], 74);
  auto global_line = decode((*lines)[3], 64);
  if (!signature_line || signature_line->size() != 74 || !global_line || global_line->size() != 64) return std::nullopt;
  std::string_view algorithm(reinterpret_cast<const char*>(signature_line->data()), 2);
  if (algorithm != "Ed" && algorithm != "ED") return std::nullopt;
  Signature signature;
  signature.prehashed = algorithm == "ED";
  copy_into(signature.key_id, *signature_line, 2);
  copy_into(signature.signature, *signature_line, 10);
  // Kept without its prefix, since the global signature covers only the text after it.
  signature.trusted_comment = (*lines)[2].substr(trusted_prefix.size());
  copy_into(signature.global_signature, *global_line, 0);
  return signature;
}

Status verify(const PublicKey& key, const Signature& signature, const platform::File& file) {
  if (!sodium_ready()) return fail("the signature library could not be set up");
  // The id only names a key and proves nothing. Comparing it first gives a clearer message than a
  // failed signature would.
  if (signature.key_id != key.id) return fail("the package was signed with another key");
  auto message = signed_message(signature, file);
  if (!message) return fail(message.error());
  if (crypto_sign_verify_detached(signature.signature.data(), message->data(), message->size(), key.key.data()) != 0)
    return fail("the package's signature does not match its bytes");
  // The global signature covers the 64 raw signature bytes followed directly by the comment, so a
  // comment of 6 bytes makes a message of 70.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
    return fail("the signature's trusted comment was changed");
  return done();
}

}  // namespace updates
