// Reading and writing a peer's descriptor (a socket or a pseudo-terminal) in
// tests, with a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tidewire::test_support {

// Writes every byte, waiting while a non-blocking descriptor is full; false
// when the descriptor fails.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes);

// Reads until `count` bytes arrived, the peer closed or `limit` passed.
std::vector<std::uint8_t> read_up_to(int fd, std::size_t count, std::chrono::milliseconds limit);
std::string receive_text(int fd, std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace tidewire::test_support
