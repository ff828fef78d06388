// Shared fixtures of the transport tests: configurations, byte texts and
// reading a transport; the pseudo-terminals, loopback peers and process counts
// come from tests/support.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/transport/transport.h"
#include "tests/support/fd_io.h"
#include "tests/support/process_counts.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sockets.h"
#include "tests/support/wait.h"

namespace tidewire::transport::testing {

using namespace std::chrono_literals;
using namespace tidewire::test_support;

// Waits for events that take a moment; generous so a loaded machine passes.
inline constexpr std::chrono::milliseconds kPatience = 5s;

SerialConfig default_config();  // 115200 8N1, no flow control
std::vector<std::uint8_t> bytes_of(std::string_view text);
std::string text_of(const std::vector<std::uint8_t>& bytes);

// Opens `address` with the default configuration; a failure fails the test
// (with the error's detail) and answers null.
TransportPtr open_ok(const std::string& address);

// Reads until `count` bytes arrived, the link ends or fails, or time runs out.
std::vector<std::uint8_t> read_bytes(Transport& link, std::size_t count,
                                     std::chrono::milliseconds limit = kPatience);

}  // namespace tidewire::transport::testing
