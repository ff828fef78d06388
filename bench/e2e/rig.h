// One measured set-up: a simulator streaming over TCP, a `tidewire serve`
// reading it through a TCP-C connection, and a WebSocket client of the serve
// host that receives the `serial:data` events and checks their sequence numbers.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "bench/e2e/child_process.h"
#include "bench/e2e/ipc_client.h"
#include "bench/e2e/stream_check.h"

namespace tidewire::bench {

struct RigOptions {
    std::string tidewire;
    std::string sim;
    std::string format = "justfloat";
    unsigned channels = 4;
    double frames_per_second = 0;  // 0: the simulator sends as fast as the program takes it
    std::string log_dir;
    std::string label;  // prefix of the log files
    std::uint64_t count = 0;  // frames the simulator sends before it ends (0: endless)
    // How the client acknowledges serial:data: 0 at once (a page that keeps
    // up), else one message per interval (a slow page).
    std::chrono::milliseconds ack_interval{0};
    // Received data in the compact binary form (the interface's choice), else the default JSON form.
    bool compact = true;
};

class Rig {
public:
    // Starts both programs and opens the TCP-C connection; nullptr with
    // `error` set when that fails (the logs stay in `log_dir`).
    static std::unique_ptr<Rig> start(const RigOptions& options, std::string& error);

    // Lets the client read for `duration`; if the host has dropped it, just waits.
    void run_for(std::chrono::milliseconds duration);

    // Bytes the simulator has sent so far (asked with SIGUSR1).
    std::optional<std::uint64_t> sim_bytes_sent();
    // Frames the waveform store has counted on channel 0 (`wave_summary`),
    // asked through the client, or through a fresh connection once it is gone.
    std::optional<std::uint64_t> stored_frames(std::size_t* channels = nullptr);
    // True when the simulator logged that its client (the program) left.
    bool stream_ended() const;
    void close_session();

    ChildProcess& program() { return *program_; }
    const SequenceChecker& checker() const { return checker_; }
    std::uint64_t delivered_bytes() const { return delivered_; }
    // Device bytes the host announced as not delivered (serial:overrun).
    std::uint64_t overrun_bytes() const { return overrun_; }
    bool client_dropped() const { return !client_->failure().empty(); }
    const std::string& client_failure() const { return client_->failure(); }
    // serial:error / serial:close events the client saw (start of each).
    const std::string& session_events() const { return ended_; }

private:
    Rig(const RigOptions& options);
    std::optional<nlohmann::json> call(const std::string& cmd, const nlohmann::json& args);

    RigOptions opt_;
    std::optional<ChildProcess> sim_, program_;
    std::string host_, port_, token_;
    std::unique_ptr<IpcClient> client_;
    SequenceChecker checker_;
    std::uint64_t delivered_ = 0;
    std::uint64_t overrun_ = 0;
    std::deque<std::uint64_t> unacked_;  // seqs of serial:data not yet acknowledged (slow page)
    std::string ended_, scratch_;
};

}  // namespace tidewire::bench
