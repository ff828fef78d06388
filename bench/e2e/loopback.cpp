/*
 * Measures how many bytes arrive over a loopback TCP connection in a given time. Both public
 * functions end in read_for, which does the counting and timing: raw_loopback feeds it from a
 * writer thread of its own, drain_tcp from a server already listening on the port. Setup failures
 * in the calling thread are thrown as std::runtime_error.
 */
#include "bench/e2e/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tidewire::bench {

namespace {

// An owned socket descriptor.
struct Socket {
    int fd = -1;
    explicit Socket(int f) : fd(f) {
        if (fd < 0) throw std::runtime_error("socket failed");
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

Throughput read_for(int fd, std::chrono::milliseconds duration, std::string* sample) {
    // A receive timeout of 100 ms keeps a silent sender from blocking recv past the end of the
    // window; the timed-out call returns -1 and the loop checks the clock again.
    timeval tv{0, 100 * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::vector<char> buf(1 << 20);
    Throughput t;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + duration;
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        // Zero means the peer closed the stream, so the measurement ends early and covers only the
        // time until then.
        if (n == 0) break;
        if (n < 0) continue;
        // The string's capacity is the limit, so the caller reserves it beforehand. With a
        // capacity of 1000 and 900 bytes held, a read of 300 adds 100, and the string never
        // reallocates. A null sample skips the copy.
        if (sample && sample->size() < sample->capacity())
            sample->append(buf.data(), std::min<std::size_t>(static_cast<std::size_t>(n),
                                                             sample->capacity() - sample->size()));
        t.bytes += static_cast<std::uint64_t>(n);
    }
    // The elapsed time is measured rather than taken from duration, because the last recv can run
    // past the end and a closed stream stops short of it.
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return t;
}

}  // namespace

Throughput raw_loopback(std::chrono::milliseconds duration) {
    Socket listener(::socket(AF_INET, SOCK_STREAM, 0));
    // Port 0 lets the kernel choose a free port; getsockname writes the chosen one back into any,
    // where the writer thread reads it.
    sockaddr_in any = loopback(0);
    socklen_t len = sizeof any;
    if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        ::listen(listener.fd, 1) != 0 ||
        getsockname(listener.fd, reinterpret_cast<sockaddr*>(&any), &len) != 0)
        throw std::runtime_error("loopback listen failed");

    std::atomic<bool> done{false};
    std::thread writer([&] {
        Socket out(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in to = loopback(ntohs(any.sin_port));
        if (::connect(out.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
        const std::vector<char> block(64 * 1024, 'x');
        // The flag is checked between blocks only, so a send that is already blocked has to be
        // ended by the reader closing its side.
        while (!done.load())
            if (::send(out.fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
    });
    Throughput t;
    {
        Socket in(::accept(listener.fd, nullptr, nullptr));
        t = read_for(in.fd, duration, nullptr);
        done = true;
    }  // closing with unread data resets the connection, which ends a blocked send
    writer.join();
    return t;
}

Throughput drain_tcp(std::uint16_t port, std::chrono::milliseconds duration, std::string* sample) {
    Socket s(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in to = loopback(port);
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        throw std::runtime_error("cannot connect to the simulator");
    return read_for(s.fd, duration, sample);
}

}  // namespace tidewire::bench
