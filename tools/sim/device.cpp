/*
 * Plays a device that sends generated frames over a pseudo-terminal, TCP in either role, or UDP,
 * all from one poll loop. open() prepares the link and has to succeed before run(), which then
 * repeats the same turn: connect if due, produce, flush, poll, accept and read. Frames for stream
 * peers wait in each peer's own buffer, while UDP uses one queue of datagrams. The size of these
 * backlogs holds back both the making of frames and the reading of input.
 */
#include "tools/sim/device.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace tidewire::sim {

namespace {

constexpr std::size_t kStreamChunk = 64 * 1024;   // bytes per produced chunk on streams
constexpr std::size_t kDatagramChunk = 8 * 1024;  // bytes per UDP datagram (whole frames)
constexpr std::size_t kLowWater = 64 * 1024;      // unpaced: produce while below this
constexpr std::size_t kHighWater = 1024 * 1024;   // paced: produce, and read input, below this
// Bounds one turn, so that a large debt of frames cannot keep the loop from flushing and reading.
constexpr std::uint64_t kMaxFramesPerTurn = 65536;
// The longest poll wait, which also limits how long poll can delay noticing the stop and report
// flags.
constexpr int kIdleWaitMs = 50;

bool transient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

}  // namespace

// source_ is built from opt_ because the parameter has been moved from; opt_ must therefore be
// declared before source_ in the class.
Device::Device(SimOptions options, std::FILE* log)
    : opt_(std::move(options)), log_(log), source_(opt_) {}

void Device::say(const std::string& line) {
    if (!log_) return;
    std::fprintf(log_, "tidewire-sim: %s\n", line.c_str());
    std::fflush(log_);
}

// Only the pty case creates its peer here. TCP peers come later from accept_clients() or
// connect_if_due(), and UDP has no Peer at all.
Status Device::open() {
    switch (opt_.link) {
    case LinkKind::Pty: {
        auto pair = open_pty();
        if (!pair) return pair.error();
        pty_ = std::move(pair.value());
        location_ = pty_.path;
        Peer peer;
        // The peer owns a duplicate descriptor, while pty_ keeps the original master.
        peer.fd = Fd(::dup(pty_.master.get()));
        if (!peer.fd) return CommandError("error.sim.net", std::string("dup: ") + std::strerror(errno));
        set_nonblocking(peer.fd.get());
        peer.name = pty_.path;
        peer.is_pty = true;
        peers_.push_back(std::move(peer));
        say("pty " + location_);
        break;
    }
    case LinkKind::TcpServer: {
        auto address = resolve_address(opt_.address);
        if (!address) return address.error();
        auto fd = listen_tcp(address.value());
        if (!fd) return fd.error();
        listener_ = std::move(fd.value());
        // The socket's own address is preferred to the requested one: with port 0 the system picks
        // the port.
        auto local = local_address(listener_.get());
        location_ = local ? local->text() : address->text();
        say("listening on " + location_);
        break;
    }
    case LinkKind::TcpClient: {
        // Only the address is resolved here. The connection is made in run(), so an absent server
        // does not fail open().
        auto address = resolve_address(opt_.address);
        if (!address) return address.error();
        client_target_ = address.value();
        location_ = client_target_.text();
        say("connecting to " + location_);
        break;
    }
    case LinkKind::Udp: {
        auto address = resolve_address(opt_.address);
        if (!address) return address.error();
        // A configured target counts as a sink from the start and is not replaced by read_udp().
        if (!opt_.target.empty()) {
            auto target = resolve_address(opt_.target);
            if (!target) return target.error();
            udp_peer_ = target.value();
        }
        auto fd = bind_udp(address.value());
        if (!fd) return fd.error();
        udp_ = std::move(fd.value());
        auto local = local_address(udp_.get());
        location_ = local ? local->text() : address->text();
        say("udp bound to " + location_ +
            (udp_peer_ ? ", sending to " + udp_peer_->text() : ", waiting for a datagram to learn the peer"));
        break;
    }
    }
    return ok_status();
}

std::size_t Device::sinks() const { return peers_.size() + (udp_peer_ ? 1 : 0); }

// Returns the largest backlog, so the slowest receiver sets the pace for all: with 10 KiB and 900
// KiB waiting, the result is 900 KiB.
std::size_t Device::max_pending() const {
    std::size_t most = udp_queued_bytes_;
    for (const auto& p : peers_) most = std::max(most, p.pending());
    return most;
}

bool Device::wants_frames() const {
    return source_.streams() && (opt_.count == 0 || source_.produced() < opt_.count);
}

// Besides making all frames, the queues must have drained, or the last bytes would be lost on
// exit. A count of 0 means endless, so this stays false.
bool Device::finished() const {
    return opt_.count > 0 && source_.produced() >= opt_.count && max_pending() == 0;
}

void Device::connect_if_due(Clock::time_point now) {
    if (opt_.link != LinkKind::TcpClient || !peers_.empty() || now < next_connect_) return;
    auto fd = connect_tcp(client_target_, 3000);
    if (!fd) {
        if (!connect_failed_before_) say(fd.error().detail + "; retrying every second");
        connect_failed_before_ = true;
        // The clock is read again because the connection attempt itself can take time; the
        // one-second pause starts when it ends.
        next_connect_ = Clock::now() + std::chrono::seconds(1);
        return;
    }
    connect_failed_before_ = false;
    Peer peer;
    peer.fd = std::move(fd.value());
    peer.name = client_target_.text();
    peers_.push_back(std::move(peer));
    say("connected to " + client_target_.text());
}

// Makes the frames due now and returns how many milliseconds poll may wait. With a rate, the
// number due is measured from an anchor (time and frame number) instead of being added up per
// turn, so rounding does not accumulate.
int Device::produce(Clock::time_point now) {
    if (!wants_frames()) return kIdleWaitMs;
    if (sinks() == 0) {
        // Nobody listens: the clock restarts when someone does.
        anchor_time_ = now;
        anchor_frame_ = source_.produced();
        return kIdleWaitMs;
    }
    const std::uint64_t left =
        opt_.count ? opt_.count - source_.produced() : std::numeric_limits<std::uint64_t>::max();

    if (opt_.rate <= 0) {
        if (max_pending() >= kLowWater) return kIdleWaitMs;  // woken by writability
        emit(std::min<std::uint64_t>(left, kMaxFramesPerTurn));
        return kIdleWaitMs;
    }

    if (max_pending() >= kHighWater) return kIdleWaitMs;
    const double elapsed = std::chrono::duration<double>(now - anchor_time_).count();
    // At 1000 frames per second, 0.25 s after an anchor at frame 500, the target is frame 750.
    std::uint64_t target = anchor_frame_ + static_cast<std::uint64_t>(elapsed * opt_.rate);
    // At 1000 frames per second the limit is 250 + 16 = 266 frames behind. The fixed 16 leaves
    // slack at low rates, where a quarter second is less than one frame.
    if (target > source_.produced() + static_cast<std::uint64_t>(opt_.rate / 4) + 16) {
        // Far behind (the receiver was slow or away): skip ahead instead of bursting.
        anchor_time_ = now;
        anchor_frame_ = source_.produced();
        target = anchor_frame_ + 1;
    }
    if (target > source_.produced())
        emit(std::min({target - source_.produced(), left, kMaxFramesPerTurn}));
    // At 100 frames per second with 5 made since the anchor, the sixth is due at 0.06 s; at 0.0525
    // s the wait is 7.5 ms, rounded up to 8. Rounding down would wake the loop before the frame is
    // due. If the turn limit left frames over, the wait is negative and is clamped to 0.
    const double next_due = static_cast<double>(source_.produced() + 1 - anchor_frame_) / opt_.rate;
    const double wait = next_due - std::chrono::duration<double>(Clock::now() - anchor_time_).count();
    return std::clamp(static_cast<int>(std::ceil(wait * 1000)), 0, kIdleWaitMs);
}

// Splits the frames into chunks for the link. A source that appends nothing ends the loop, which
// would otherwise not terminate.
void Device::emit(std::uint64_t frames) {
    const std::size_t chunk_limit = link_is_udp() ? kDatagramChunk : kStreamChunk;
    while (frames > 0) {
        chunk_.clear();
        const std::uint64_t made = source_.append(frames, chunk_limit, chunk_);
        frames -= made;
        deliver(chunk_);
        if (made == 0) break;
    }
}

void Device::deliver(const std::string& chunk) {
    if (chunk.empty()) return;
    for (auto& p : peers_) p.out += chunk;
    if (udp_peer_) {
        // The destination is stored with the chunk, so a later change of peer does not redirect
        // datagrams already queued.
        udp_queue_.push_back({*udp_peer_, chunk});
        udp_queued_bytes_ += chunk.size();
    }
}

// Relies on accept_client() returning an empty Fd once the queue is empty. A new peer starts with
// an empty buffer and gets only frames made from now on.
void Device::accept_clients() {
    for (;;) {
        SocketAddress from;
        Fd fd = accept_client(listener_.get(), from);
        if (!fd) return;  // nothing more waiting, or a transient accept error
        Peer peer;
        peer.fd = std::move(fd);
        peer.name = from.text();
        say("client " + peer.name + " connected");
        peers_.push_back(std::move(peer));
    }
}

// Returns false when the peer is gone, by end of file or a lasting error. Input is read even
// without echo, since that is how a close is noticed. One read is enough per call: poll reports
// any remaining bytes again.
bool Device::read_peer(Peer& peer) {
    char buf[65536];
    const ssize_t n = ::read(peer.fd.get(), buf, sizeof buf);
    if (n > 0) {
        if (opt_.echo) peer.out.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && transient(errno)) return true;
    // A pty master reads EIO while no slave is open; ours keeps one open, so
    // the link itself never goes away.
    return peer.is_pty;
}

// Sends until the buffer is empty or the descriptor takes no more; what is left waits for POLLOUT.
// False tells the caller to drop the peer.
bool Device::flush_peer(Peer& peer) {
    while (peer.pending() > 0) {
        // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end
        // the process. A pty is not a socket, so send fails with ENOTSOCK and write takes over.
        const ssize_t n = ::send(peer.fd.get(), peer.out.data() + peer.sent, peer.pending(),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        const ssize_t m = (n < 0 && errno == ENOTSOCK)
                              ? ::write(peer.fd.get(), peer.out.data() + peer.sent, peer.pending())
                              : n;
        if (m > 0) {
            peer.sent += static_cast<std::size_t>(m);
            bytes_sent_ += static_cast<std::uint64_t>(m);
            continue;
        }
        if (m < 0 && transient(errno)) break;
        if (peer.is_pty) break;
        return false;
    }
    // Erasing the sent part moves all the bytes behind it, so after a partial send this waits
    // until 1 MiB has been sent.
    if (peer.sent == peer.out.size()) {
        peer.out.clear();
        peer.sent = 0;
    } else if (peer.sent >= kHighWater) {
        peer.out.erase(0, peer.sent);
        peer.sent = 0;
    }
    return true;
}

void Device::drop_peer(std::size_t index, const std::string& why) {
    // Copied because the erase destroys the peer. The erase also shifts later peers down by one,
    // which callers must allow for in their indices.
    const std::string name = peers_[index].name;
    peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(index));
    if (opt_.link == LinkKind::TcpClient) {
        say("connection to " + name + " " + why + "; reconnecting in a second");
        next_connect_ = Clock::now() + std::chrono::seconds(1);
    } else {
        say("client " + name + " " + why);
    }
}

void Device::read_udp() {
    char buf[65536];
    // At most 64 datagrams per call, so a flood cannot hold up the frames. recvfrom gets no
    // MSG_DONTWAIT, so the socket itself must be non-blocking.
    for (int i = 0; i < 64; ++i) {
        SocketAddress from;
        from.length = sizeof from.storage;
        const ssize_t n = ::recvfrom(udp_.get(), buf, sizeof buf, 0,
                                     reinterpret_cast<sockaddr*>(&from.storage), &from.length);
        if (n < 0) return;  // nothing more, or a refusal reported for an earlier send
        // Without a configured target the latest sender becomes the peer, even if its datagram was
        // empty.
        if (opt_.target.empty() && !(udp_peer_ && *udp_peer_ == from)) {
            udp_peer_ = from;
            say("udp peer is now " + from.text());
        }
        if (opt_.echo && n > 0) {
            // An echo goes back to its sender, which need not be the peer that receives the
            // frames.
            udp_queue_.push_back({from, std::string(buf, static_cast<std::size_t>(n))});
            udp_queued_bytes_ += static_cast<std::size_t>(n);
        }
    }
}

void Device::flush_udp() {
    while (!udp_queue_.empty()) {
        const Datagram& d = udp_queue_.front();
        const ssize_t n = ::sendto(udp_.get(), d.bytes.data(), d.bytes.size(), MSG_DONTWAIT,
                                   d.to.get(), d.to.length);
        // The datagram stays at the front of the queue and is tried again later, which keeps the
        // order.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOBUFS))
            return;
        // Sent, or refused (nobody listens there yet): either way this datagram is done.
        if (n > 0) bytes_sent_ += static_cast<std::uint64_t>(n);
        // Must come before the pop, because d refers to the front element.
        udp_queued_bytes_ -= d.bytes.size();
        udp_queue_.pop_front();
    }
}

// Returns 0 when stopped or when the requested count has been sent, and 1 when poll fails.
int Device::run(const std::atomic<bool>& stop, std::atomic<bool>* report) {
    anchor_time_ = Clock::now();
    std::vector<pollfd> fds;
    while (!stop.load()) {
        if (report && report->exchange(false))
            say("sent " + std::to_string(bytes_sent_) + " bytes, " + std::to_string(source_.produced()) + " frames");
        connect_if_due(Clock::now());
        int timeout = produce(Clock::now());
        // The index moves on only if the peer stays; after a drop the next peer has taken its
        // place.
        for (std::size_t i = 0; i < peers_.size();) {
            if (flush_peer(peers_[i])) ++i;
            else drop_peer(i, "left");
        }
        if (udp_) flush_udp();
        if (finished()) return 0;
        // An unpaced stream goes on at once when the peers took everything.
        if (opt_.rate <= 0 && wants_frames() && sinks() > 0 && max_pending() < kLowWater) timeout = 0;
        // Wakes in time for the reconnect: if it is due in 20 ms, poll waits at most 20, and if it
        // is overdue, 0.
        if (opt_.link == LinkKind::TcpClient && peers_.empty())
            timeout = std::min(timeout, static_cast<int>(std::max<long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(next_connect_ - Clock::now()).count())));

        fds.clear();
        if (listener_) fds.push_back({listener_.get(), POLLIN, 0});
        if (udp_) {
            short events = udp_queued_bytes_ < kHighWater ? POLLIN : 0;
            if (!udp_queue_.empty()) events |= POLLOUT;
            fds.push_back({udp_.get(), events, 0});
        }
        const std::size_t first_peer = fds.size();
        for (const auto& p : peers_) {
            // Input is left unread while 1 MiB or more is waiting, because echoing it would grow
            // the backlog further. Poll still reports hang-ups and errors.
            short events = p.pending() < kHighWater ? POLLIN : 0;
            if (p.pending() > 0) events |= POLLOUT;
            fds.push_back({p.fd.get(), events, 0});
        }
        const int rc = ::poll(fds.data(), fds.size(), timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;
            say(std::string("poll: ") + std::strerror(errno));
            return 1;
        }
        if (rc == 0) continue;

        std::size_t f = 0;
        // The entries must be read in the order they were added. f advances whenever there is a
        // listener, even if it has no event, so the UDP entry is found correctly.
        if (listener_ && (fds[f++].revents & POLLIN)) accept_clients();
        if (udp_) {
            const short re = fds[f++].revents;
            if (re & (POLLIN | POLLERR)) read_udp();
            if (re & POLLOUT) flush_udp();
        }
        // Walk backwards so dropping a peer keeps the earlier indices valid.
        const std::size_t polled = fds.size() - first_peer;
        // Counts the polled entries and not peers_, because accept_clients() may just have
        // appended peers that have no entry yet.
        for (std::size_t i = polled; i-- > 0;) {
            const short re = fds[first_peer + i].revents;
            if (re == 0) continue;
            Peer& p = peers_[i];
            bool alive = true;
            // Hang-ups and errors also go through read_peer(), which decides whether the peer is
            // really gone and keeps a pty alive.
            if (re & (POLLIN | POLLHUP | POLLERR)) alive = read_peer(p);
            if (alive && (re & POLLOUT)) alive = flush_peer(p);
            if (!alive) drop_peer(i, "left");
        }
    }
    return 0;
}

}  // namespace tidewire::sim
