// A minisign key pair made in the test with libsodium, and signatures in
// minisign's text form, written byte by byte from the format's layout.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>

namespace tidewire::testing {

inline std::string to_base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

struct TestKey {
    std::array<unsigned char, 32> pk{};
    std::array<unsigned char, 64> sk{};
    std::string id;  // 8 bytes

    TestKey() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(pk.data(), sk.data());
        id.resize(8);
        randombytes_buf(id.data(), id.size());
    }

    std::string raw(const std::string& message) const {
        std::string sig(64, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk.data());
        return sig;
    }

    // The two-line public key text; the comment names the key id the way
    // minisign does (the little-endian number in upper-case hexadecimal).
    std::string public_text() const {
        static const char* hex = "0123456789ABCDEF";
        std::string id_text;
        for (auto it = id.rbegin(); it != id.rend(); ++it) {
            id_text += hex[static_cast<unsigned char>(*it) >> 4];
            id_text += hex[static_cast<unsigned char>(*it) & 15];
        }
        std::string blob = "Ed" + id + std::string(reinterpret_cast<const char*>(pk.data()), pk.size());
        return "untrusted comment: minisign public key " + id_text + "\n" + to_base64(blob) + "\n";
    }
    // The build setting: base64 of the key text.
    std::string setting() const { return to_base64(public_text()); }

    // The four-line signature of `data`; "ED" signs its BLAKE2b-512 hash.
    std::string sign(const std::string& data,
                     const std::string& trusted = "timestamp:1765000000\tfile:Tidewire.AppImage",
                     bool prehashed = true) const {
        std::string message = data;
        if (prehashed) {
            message.assign(64, '\0');
            crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), 64,
                               reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
        }
        std::string sig = raw(message);
        std::string global = raw(sig + trusted);
        return "untrusted comment: signature from minisign secret key\n" +
               to_base64((prehashed ? "ED" : "Ed") + id + sig) + "\ntrusted comment: " + trusted + "\n" +
               to_base64(global) + "\n";
    }
};

}  // namespace tidewire::testing
