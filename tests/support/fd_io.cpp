/*
 * Moves bytes through a descriptor in a loop, because one write or read may handle only part of
 * them. When a descriptor is not ready the loops sleep in poll instead of spinning. Reading works
 * against a fixed deadline and hands back whatever arrived, so callers must check the size.
 */
#include "tests/support/fd_io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tidewire::test_support {

bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The poll result is not needed: the next write tells whether there is room or the
            // descriptor failed.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::uint8_t> read_up_to(int fd, std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        std::uint8_t buf[4096];
        // Asking only for what is missing leaves later bytes for the next call: with count 5000
        // and 4096 read, this asks for 904.
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - out.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::string receive_text(int fd, std::size_t count, std::chrono::milliseconds limit) {
    const std::vector<std::uint8_t> bytes = read_up_to(fd, count, limit);
    return {bytes.begin(), bytes.end()};
}

}  // namespace tidewire::test_support
