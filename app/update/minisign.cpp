#include "app/update/minisign.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace tidewire::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

CommandError fail(const std::string& detail) { return CommandError("error.update", detail); }

bool sodium_ready() { return sodium_init() >= 0; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
    while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
    return s;
}

// Lines without their "\r\n" or "\n"; trailing empty lines dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
    return lines;
}

// Strict base64 (standard alphabet, with padding); nothing on any stray character.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(len);
    return out;
}

bool ed25519_ok(const std::array<std::uint8_t, 64>& sig, std::span<const std::uint8_t> message,
                const std::array<std::uint8_t, 32>& key) {
    return crypto_sign_verify_detached(sig.data(), message.data(), message.size(), key.data()) == 0;
}

// The checks after the signed message is known: key id, file signature, trusted comment.
Status verify_signed(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> message) {
    if (!sodium_ready()) return fail("signature check unavailable: libsodium did not initialise");
    if (sig.key_id != key.key_id) {
        return fail("signature was made with key " + key_id_text(sig.key_id) + ", not with the public key " +
                    key_id_text(key.key_id));
    }
    if (!ed25519_ok(sig.signature, message, key.key)) {
        return fail("signature verification failed: the package does not match its signature");
    }
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (!ed25519_ok(sig.global_signature, global, key.key)) {
        return fail("signature verification failed: the trusted comment does not match its signature");
    }
    return ok_status();
}

// A read-only mapping of a whole file, unmapped when dropped.
class Mapping {
public:
    Mapping(int fd, std::size_t size) : size_(size) {
        if (size_ == 0) return;
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) data_ = static_cast<const std::uint8_t*>(p);
    }
    ~Mapping() {
        if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    bool ok() const { return size_ == 0 || data_; }
    std::span<const std::uint8_t> bytes() const { return {data_, data_ ? size_ : 0}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_;
};

}  // namespace

std::string key_id_text(const KeyId& id) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        out += hex[*it >> 4];
        out += hex[*it & 15];
    }
    return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
        return fail("the update public key is not a two-line minisign key");
    }
    auto bytes = base64_decode(trim(lines[1]));
    if (!bytes) return fail("the update public key is not valid base64");
    if (bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return fail("the update public key is not a minisign Ed25519 key");
    }
    PublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

Result<PublicKey> decode_public_key_setting(std::string_view base64) {
    auto text = base64_decode(trim(base64));
    if (!text) return fail("the update public key setting is not valid base64");
    return parse_public_key(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

Result<Signature> parse_signature(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        return fail("the package signature is not a four-line minisign signature");
    }
    auto sig_bytes = base64_decode(trim(lines[1]));
    auto global_bytes = base64_decode(trim(lines[3]));
    if (!sig_bytes || !global_bytes) return fail("the package signature is not valid base64");
    if (sig_bytes->size() != 74 || global_bytes->size() != 64) {
        return fail("the package signature has the wrong length");
    }
    Signature sig;
    std::string_view alg(reinterpret_cast<const char*>(sig_bytes->data()), 2);
    if (alg == "ED")
        sig.prehashed = true;
    else if (alg == "Ed")
        sig.prehashed = false;
    else
        return fail("the package signature uses an unknown algorithm");
    std::memcpy(sig.key_id.data(), sig_bytes->data() + 2, 8);
    std::memcpy(sig.signature.data(), sig_bytes->data() + 10, 64);
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    std::memcpy(sig.global_signature.data(), global_bytes->data(), 64);
    return sig;
}

Result<Signature> decode_signature_field(std::string_view value) {
    value = trim(value);
    if (value.starts_with(kUntrusted)) return parse_signature(value);
    auto text = base64_decode(value);
    if (!text) return fail("the package signature is not valid base64");
    return parse_signature(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

Status verify_message(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> message) {
    if (!sig.prehashed) return verify_signed(key, sig, message);
    if (!sodium_ready()) return fail("signature check unavailable: libsodium did not initialise");
    std::array<std::uint8_t, 64> hash{};
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    return verify_signed(key, sig, hash);
}

Status verify_file(const PublicKey& key, const Signature& sig, int fd) {
    if (!sodium_ready()) return fail("signature check unavailable: libsodium did not initialise");
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return fail(std::string("signature check could not read the package: ") + std::strerror(errno));
    if (!sig.prehashed) {
        Mapping map(fd, static_cast<std::size_t>(st.st_size));
        if (!map.ok()) return fail(std::string("signature check could not read the package: ") + std::strerror(errno));
        return verify_signed(key, sig, map.bytes());
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 64);
    std::vector<std::uint8_t> buffer(1 << 16);
    off_t offset = 0;
    for (;;) {
        ssize_t n = pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::string("signature check could not read the package: ") + std::strerror(errno));
        if (n == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    std::array<std::uint8_t, 64> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return verify_signed(key, sig, hash);
}

}  // namespace tidewire::update
