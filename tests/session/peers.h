// Real peers for whole-session tests: a socat pseudo-terminal pair and a
// loopback TCP server, both owned by the test and torn down with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tidewire::session::testing {

// Two linked pseudo-terminals made by a socat child process. The session opens
// `device()`; the test plays the device on `peer()`.
class SocatPair {
public:
    SocatPair();
    ~SocatPair();
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& device() const { return device_; }
    const std::string& peer() const { return peer_; }
    // Ends socat: both terminals vanish, as when a USB adapter is pulled.
    void unplug();

private:
    std::string dir_, device_, peer_;
    pid_t pid_ = -1;
};

// An open file descriptor, closed on destruction.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept;
    int get() const { return fd_; }
    void reset();

    bool write_all(const std::vector<std::uint8_t>& bytes) const;
    // Reads until `count` bytes arrived or the timeout passed.
    std::vector<std::uint8_t> read_some(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    int fd_ = -1;
};

Fd open_peer_terminal(const std::string& path);

// A listening socket on 127.0.0.1 with an ephemeral port, or a given one (a
// server restarted on the port it had).
class LoopbackListener {
public:
    explicit LoopbackListener(std::uint16_t port = 0);
    bool ok() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    Fd accept(std::chrono::milliseconds timeout) const;

private:
    Fd fd_;
    std::uint16_t port_ = 0;
};

// Open descriptors of this process.
std::size_t count_descriptors();
// Threads of this process with this name (sanitizer runtimes start helper
// threads of their own at any time, so the total is no measure).
std::size_t count_threads_named(const std::string& name);

// Connects to 127.0.0.1:port.
Fd connect_loopback(std::uint16_t port);

}  // namespace tidewire::session::testing
