/*
 * Turns text into bytes and back, opens links for the tests, and gathers what a link delivers
 * until enough has arrived.
 */
#include "tests/transport/test_support.h"

#include <gtest/gtest.h>

#include "core/transport/open.h"

namespace tidewire::transport::testing {

SerialConfig default_config() { return SerialConfig{}; }

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TransportPtr open_ok(const std::string& address) {
    auto link = open(address, default_config());
    // The streamed message is evaluated only when the expectation fails, so error() is not asked
    // of a link that opened.
    EXPECT_TRUE(link.ok()) << address << ": " << link.error().detail;
    return link.ok() ? std::move(link).value() : nullptr;
}

std::vector<std::uint8_t> read_bytes(Transport& link, std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(65536);
    auto deadline = std::chrono::steady_clock::now() + limit;
    // A Timeout just goes round again until the deadline. Whole chunks are appended, so the result
    // can exceed `count`: asking for 3 when 5 bytes arrive together returns 5.
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        ReadResult r = link.read(buffer);
        if (r.status == ReadStatus::Data) out.insert(out.end(), buffer.begin(), buffer.begin() + r.count);
        if (r.status == ReadStatus::End || r.status == ReadStatus::Failed) break;
    }
    return out;
}

}  // namespace tidewire::transport::testing
