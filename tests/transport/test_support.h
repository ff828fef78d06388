// Shared fixtures of the transport tests: process resource counts, socat
// pseudo-terminal pairs, loopback peers and read helpers.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/transport/transport.h"
#include "core/transport/unique_fd.h"

namespace tidewire::transport::testing {

using namespace std::chrono_literals;

// Waits for events that take a moment; generous so a loaded machine passes.
inline constexpr std::chrono::milliseconds kPatience = 5s;

SerialConfig default_config();  // 115200 8N1, no flow control
std::vector<std::uint8_t> bytes_of(std::string_view text);
std::string text_of(const std::vector<std::uint8_t>& bytes);

std::size_t open_fd_count();
std::size_t thread_count();
std::vector<std::string> thread_names();  // sorted
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

// Reads until `count` bytes arrived, the link ends or fails, or time runs out.
std::vector<std::uint8_t> read_bytes(Transport& link, std::size_t count,
                                     std::chrono::milliseconds limit = kPatience);

// Two linked pseudo-terminals made by socat: open `port()` as the serial port
// and talk to it through `device()`, as the device would.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ready() const { return ready_; }
    const std::string& port() const { return port_; }
    const std::string& device() const { return device_; }
    // Ends socat: both pseudo-terminals lose their far side, as when a USB
    // adapter is pulled.
    void unplug();

private:
    std::string dir_, port_, device_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// A port number that was free a moment ago on 127.0.0.1 (or ::1).
std::uint16_t free_port(int type, int family = AF_INET);

// Plain loopback sockets standing in for the far side of a network link.
UniqueFd tcp_connect(std::uint16_t port, int family = AF_INET);
UniqueFd tcp_listen(std::uint16_t port, int backlog = 16);
UniqueFd udp_bind(std::uint16_t port, int family = AF_INET);  // port 0: any
std::uint16_t local_port(int fd);
bool send_text(int fd, std::string_view text);
bool udp_send_to(int fd, std::uint16_t port, std::string_view text, int family = AF_INET);
// Receives up to `count` bytes within `limit` (fewer if the peer closes).
std::string receive_text(int fd, std::size_t count, std::chrono::milliseconds limit = kPatience);
// One datagram, or nullopt-like empty result with `got` false.
std::string receive_datagram(int fd, bool& got, std::chrono::milliseconds limit = kPatience);

}  // namespace tidewire::transport::testing
