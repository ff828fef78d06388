// minisign public keys and signatures, verified with libsodium's Ed25519.
//
// Public key text (two lines):
//   untrusted comment: <anything>
//   base64( "Ed" | key id (8 bytes) | Ed25519 public key (32 bytes) )
// Signature text (four lines):
//   untrusted comment: <anything>
//   base64( "ED" or "Ed" | key id (8 bytes) | Ed25519 signature (64 bytes) )
//   trusted comment: <text>
//   base64( Ed25519 signature of (signature bytes | trusted comment text) )
// "ED" signs the BLAKE2b-512 hash of the file, "Ed" (older signers) the file
// itself. A file verifies only when the key ids match, the file signature
// holds and the trusted comment's signature holds.
//
// Every error is `error.update` whose detail names the signature or the
// public key, which the interface shows as a signature failure.
// Threads: pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/common/result.h"

namespace tidewire::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = true;  // "ED": the signed message is BLAKE2b-512 of the file
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The two-line key text.
Result<PublicKey> parse_public_key(std::string_view text);
// The build setting: base64 of the two-line key text.
Result<PublicKey> decode_public_key_setting(std::string_view base64);

// The four-line signature text.
Result<Signature> parse_signature(std::string_view text);
// A manifest's `signature`: the signature text itself, or its base64.
Result<Signature> decode_signature_field(std::string_view value);

// Checks the signature of a message (the whole file content).
Status verify_message(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> message);
// Checks the signature of the file open as `fd` (read from its start).
Status verify_file(const PublicKey& key, const Signature& sig, int fd);

// minisign's way of showing a key id: the 64-bit little-endian number in
// upper-case hexadecimal.
std::string key_id_text(const KeyId& id);

}  // namespace tidewire::update
