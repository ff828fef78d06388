/*
 * Wraps the raw socket calls so that links deal in ReadResult and Status instead of errno. An
 * expired receive timeout arrives as EAGAIN and becomes Timeout, so a quiet peer is no failure.
 * Sending alternates between non-blocking sends and waits in poll until all bytes are handed to
 * the kernel or progress stalls. The functions keep no state and leave the descriptor open for its
 * owner.
 */
#include "core/transport/socket_io.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "core/common/errno_text.h"

namespace tidewire::transport {
namespace {

bool set_timeout(int fd, int option, std::chrono::milliseconds wait) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    // The remainder keeps tv_usec below one million: 1500 ms becomes 1 s and 500000 µs. A wait of
    // zero would mean no timeout at all, so a receive could block indefinitely.
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

}  // namespace

bool set_receive_timeout(int fd, std::chrono::milliseconds wait) {
    return set_timeout(fd, SO_RCVTIMEO, wait);
}

bool set_no_delay(int fd) {
    int on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

// `err` counts only when `n` is negative; after a successful call errno may hold an old value.
ReadResult receive_result(ssize_t n, int err) {
    if (n > 0) return {ReadStatus::Data, static_cast<std::size_t>(n), {}};
    if (n == 0) return {ReadStatus::End, 0, {}};
    if (err == EAGAIN || err == EWOULDBLOCK) return {ReadStatus::Timeout, 0, {}};
    if (err == EINTR) return {ReadStatus::Interrupted, 0, {}};
    return {ReadStatus::Failed, 0, errno_text(err)};
}

Status send_all(int fd, std::span<const std::uint8_t> bytes) {
    auto stall_deadline = std::chrono::steady_clock::now() + kSendStallLimit;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a broken connection into EPIPE instead of a SIGPIPE that could end
        // the process. MSG_DONTWAIT keeps a blocking socket from waiting here, outside the stall
        // deadline.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            // Each accepted piece restarts the allowance, so a long transfer may take more than
            // five seconds in total.
            stall_deadline = std::chrono::steady_clock::now() + kSendStallLimit;
            continue;
        }
        int err = n == 0 ? EPIPE : errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) return CommandError("error.serial.io", errno_text(err));
        // The peer's window is full: wait for room, but not forever.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stall_deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return CommandError("error.serial.io", errno_text(ETIMEDOUT));
        pollfd p{fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // An interrupted poll goes round to another send with the deadline unchanged.
        if (ready < 0 && errno != EINTR) return CommandError("error.serial.io", errno_text(errno));
        // Not writable for the whole allowance. (A closed window still lets a
        // few bytes through now and then; those do not count as the peer reading.)
        if (ready == 0) return CommandError("error.serial.io", errno_text(ETIMEDOUT));
    }
    return ok_status();
}

}  // namespace tidewire::transport
