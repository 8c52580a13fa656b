// minisign signatures: the public key of a ".pub" file, the signature of a ".minisig" file, and the
// check of a file's bytes against both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "result.h"

namespace updates {

struct PublicKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

// The key of a ".pub" file given as the Base64 of the whole file; none when it is not one.
std::optional<PublicKey> read_public_key(std::string_view file_base64);

struct Signature {
  bool prehashed = false;  // "ED": signed over the BLAKE2b-512 of the bytes; "Ed": over the bytes
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over `signature` and `trusted_comment`
};

// The signature of a ".minisig" file given as the Base64 of the whole file; none when it is not one.
std::optional<Signature> read_signature(std::string_view file_base64);

// Checks the bytes of `file`, read from its start, against the signature and its trusted comment:
// the key ids must match and both signatures must hold. Fails with what did not.
Status verify(const PublicKey& key, const Signature& signature, const platform::File& file);

}  // namespace updates
