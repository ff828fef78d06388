// The simulated device: one link (pseudo-terminal, TCP server, TCP client or
// UDP) driven by a single-threaded poll loop that streams frames at the chosen
// rate, echoes what arrives when asked to, and survives peers coming and going.
//
// Flow control: frames are only produced while every peer has less than a
// bounded amount of unsent data, so a slow receiver slows the stream (a paced
// stream that falls far behind skips ahead in time, never in frame numbers)
// and memory stays bounded whatever the peers do.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/common/result.h"
#include "tools/sim/frame_source.h"
#include "tools/sim/net.h"
#include "tools/sim/options.h"

namespace tidewire::sim {

class Device {
public:
    // `log` receives one line per event (listening, client joined or left, ...);
    // nullptr keeps it quiet.
    Device(SimOptions options, std::FILE* log);

    // Opens the link and writes where it is to the log: the pty path, or the
    // address listened on / bound / connected to.
    Status open();

    // The pty path or the local address ("127.0.0.1:8080"), once open.
    const std::string& location() const { return location_; }

    // Runs until `stop` is set, or until `count` frames were produced and handed
    // to the peers. Whenever `report` is set, it is cleared and a line
    // "sent N bytes, F frames" goes to the log. Returns the process exit code.
    int run(const std::atomic<bool>& stop, std::atomic<bool>* report = nullptr);

    std::uint64_t bytes_sent() const { return bytes_sent_; }

private:
    using Clock = std::chrono::steady_clock;

    struct Peer {
        Fd fd;
        std::string name;
        bool is_pty = false;
        std::string out;
        std::size_t sent = 0;
        std::size_t pending() const { return out.size() - sent; }
    };
    struct Datagram {
        SocketAddress to;
        std::string bytes;
    };

    void say(const std::string& line);
    bool link_is_udp() const { return opt_.link == LinkKind::Udp; }
    std::size_t sinks() const;
    std::size_t max_pending() const;
    bool wants_frames() const;
    bool finished() const;

    void connect_if_due(Clock::time_point now);
    int produce(Clock::time_point now);  // returns the poll timeout in ms
    void emit(std::uint64_t frames);
    void deliver(const std::string& chunk);

    void accept_clients();
    bool read_peer(Peer& peer);   // false: the peer is gone
    bool flush_peer(Peer& peer);  // false: the peer is gone
    void drop_peer(std::size_t index, const std::string& why);
    void read_udp();
    void flush_udp();

    SimOptions opt_;
    std::FILE* log_;
    FrameSource source_;
    std::string location_;

    Fd listener_;
    PtyPair pty_;
    Fd udp_;
    std::optional<SocketAddress> udp_peer_;
    std::deque<Datagram> udp_queue_;
    std::size_t udp_queued_bytes_ = 0;
    std::vector<Peer> peers_;

    SocketAddress client_target_;
    Clock::time_point next_connect_{};
    bool connect_failed_before_ = false;

    Clock::time_point anchor_time_{};  // pacing: frame `anchor_frame_` was due at this time
    std::uint64_t anchor_frame_ = 0;
    std::string chunk_;
    std::uint64_t bytes_sent_ = 0;  // to all peers together, echo included
};

}  // namespace tidewire::sim
