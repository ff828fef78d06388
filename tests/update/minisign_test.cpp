// minisign keys and signatures against a key made here with libsodium.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include "app/update/minisign.h"
#include "test_key.h"

using namespace tidewire::update;
using tidewire::Status;
using tidewire::testing::TestKey;
using tidewire::testing::to_base64;

namespace {

// The span only points into the string, which must outlive it.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Replaces the given line (0-based) of a signature text.
std::string with_line(const std::string& text, int index, const std::string& line) {
    std::string out;
    int n = 0;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1, ++n) {
        out += (n == index ? line : text.substr(start, nl - start)) + "\n";
    }
    return out;
}

// Returns the 0-based line without its newline. The line must exist, since the search does not
// check for running out of text.
std::string line(const std::string& text, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Each test gets a fresh random key pair. `pub` is decoded from the key's own setting, so `key`
// must stay declared before it.
class Minisign : public ::testing::Test {
protected:
    TestKey key;
    PublicKey pub = decode_public_key_setting(key.setting()).value();
    std::string package = std::string(100000, 'A') + "payload";

    // Takes the signature as plain text or as base64 of it. A decoding error is returned just like
    // a failed verification, so callers see both in one Status.
    Status verify(const std::string& sig_text, const std::string& data) {
        auto sig = decode_signature_field(sig_text);
        if (!sig.ok()) return sig.error();
        return verify_message(pub, sig.value(), bytes(data));
    }
};

TEST_F(Minisign, TheBuildSettingIs152Characters) {
    // The key blob has 2 + 8 + 32 = 42 bytes, 56 characters in base64. With the 55-character
    // comment and two newlines the text has 113 bytes, and base64 turns these into 38 groups of 4,
    // which is 152.
    EXPECT_EQ(key.setting().size(), 152u);
    auto parsed = parse_public_key(key.public_text());
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->key_id, pub.key_id);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pub.key.data()), 32),
              std::string(reinterpret_cast<const char*>(key.pk.data()), 32));
}

TEST_F(Minisign, AcceptsHashedAndLegacySignaturesAsTextOrBase64) {
    EXPECT_TRUE(verify(key.sign(package), package).ok());
    EXPECT_TRUE(verify(to_base64(key.sign(package)), package).ok());
    // Passing false makes a legacy signature, made over the data itself instead of its hash.
    EXPECT_TRUE(verify(key.sign(package, "timestamp:1", false), package).ok());
    EXPECT_TRUE(verify(key.sign(""), "").ok());
    // Windows line ends in a signature file change nothing.
    std::string crlf;
    for (char c : key.sign(package)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(verify(crlf, package).ok());
}

TEST_F(Minisign, RefusesEveryAlteration) {
    std::string sig = key.sign(package);
    TestKey other;
    std::string tampered = package;
    // Flips one bit, turning an 'A' into '@', so the size stays the same and only the content can
    // give the change away.
    tampered[500] ^= 1;
    // Another key's signature, even when it claims our key id: the id check
    // catches the first, the signature itself the second.
    std::string foreign = other.sign(package);
    other.id = key.id;
    std::string foreign_same_id = other.sign(package);
    // The trusted comment changed after signing.
    std::string comment = with_line(sig, 2, "trusted comment: timestamp:1765000000\tfile:Other.AppImage");

    struct Case {
        const char* name;
        std::string sig;
        std::string data;
        const char* says;
    };
    // Each row expects the message of the check that should stop it. The altered trusted comment
    // leaves the package signature valid, so only the second signature, made over the first one
    // plus the comment, can refuse it.
    const Case cases[] = {
        {"tampered package", sig, tampered, "the package does not match its signature"},
        {"truncated package", sig, package.substr(0, 5000), "the package does not match its signature"},
        {"wrong key id", foreign, package, "signature was made with key"},
        {"forged key id", foreign_same_id, package, "the package does not match its signature"},
        {"tampered trusted comment", comment, package, "the trusted comment does not match its signature"},
        {"legacy signature of other data", key.sign("other", "t", false), package, "does not match its signature"},
    };
    for (const auto& c : cases) {
        auto r = verify(c.sig, c.data);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().code, "error.update");
        EXPECT_NE(r.error().detail.find(c.says), std::string::npos) << c.name << ": " << r.error().detail;
    }
}

TEST_F(Minisign, MalformedKeysAndSignaturesNameTheSignatureOrKey) {
    std::string sig = key.sign(package);
    std::string sig_line = line(sig, 1);
    // A signature line holds 2 bytes of algorithm, 8 of key id and 64 of signature, 74 in all.
    // Dropping its last 4 characters leaves valid base64 of 72 bytes, so the length has to be
    // checked. "XX" with 72 more bytes has the right length, which leaves the algorithm as the
    // reason to refuse it. "AAAA" is valid base64 too, but only 3 bytes long.
    const std::string bad_sigs[] = {
        "",
        "garbage",
        "untrusted comment: x\n",
        with_line(sig, 1, sig_line.substr(0, sig_line.size() - 4)),  // short
        with_line(sig, 1, "!!" + sig_line.substr(2)),                // not base64
        with_line(sig, 2, "comment: no trusted prefix"),
        with_line(sig, 1, to_base64("XX" + std::string(72, '\0'))),  // unknown algorithm
        with_line(sig, 3, "AAAA"),
    };
    for (const auto& s : bad_sigs) {
        auto r = decode_signature_field(s);
        ASSERT_FALSE(r.ok()) << s;
        EXPECT_NE(r.error().detail.find("signature"), std::string::npos) << r.error().detail;
    }
    std::string text = key.public_text();
    // The last two rows are well-formed base64 twice over: the first holds 10 bytes instead of 42,
    // the second has the full 42 but not the "Ed" mark.
    const std::string bad_keys[] = {
        "",
        "not base64 at all!",
        to_base64("just one line\n"),
        to_base64("untrusted comment: k\n" + to_base64("Ed" + std::string(8, 'i')) + "\n"),   // too short
        to_base64("untrusted comment: k\n" + to_base64("Xy" + std::string(40, 'k')) + "\n"),  // not Ed25519
    };
    for (const auto& k : bad_keys) {
        auto r = decode_public_key_setting(k);
        ASSERT_FALSE(r.ok()) << k;
        EXPECT_NE(r.error().detail.find("public key"), std::string::npos) << r.error().detail;
    }
}

TEST_F(Minisign, VerifiesAFileFromItsStart) {
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/tw-minisign-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The open descriptor keeps the file alive without its name, so nothing stays behind in /tmp
    // even when an assertion ends the test early.
    unlink(name);
    ASSERT_EQ(write(fd, package.data(), package.size()), static_cast<ssize_t>(package.size()));
    // The write leaves the file offset at the end, and nothing here rewinds it between rounds.
    // Both rounds pass only if verify_file finds the start by itself.
    for (bool prehashed : {true, false}) {
        auto sig = parse_signature(key.sign(package, "t", prehashed));
        ASSERT_TRUE(sig.ok());
        EXPECT_TRUE(verify_file(pub, sig.value(), fd).ok()) << prehashed;
    }
    // A valid signature by the same key, but over one byte more than the file holds, so it must be
    // refused.
    auto other = parse_signature(key.sign(package + "x"));
    EXPECT_FALSE(verify_file(pub, other.value(), fd).ok());
    close(fd);
}

}  // namespace
