/*
 * Runs one benchmark set-up from end to end: it launches the simulator, then the program, reads
 * each one's address from its log output, and connects a WebSocket client through which it opens
 * the simulator's port as a TCP-C session. From then on, data moves only while the client is
 * pumped: each data message reaches the handler installed in start, which unpacks it, feeds the
 * sequence checker and acknowledges it at once or queues its seq. run_for does the pumping and,
 * for a slow page, sends the queued acknowledgements. The other queries go through call or through
 * the simulator's log.
 */
#include "bench/e2e/rig.h"

#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <regex>
#include <thread>

namespace tidewire::bench {

using namespace std::chrono_literals;

namespace {

// Four 32-bit values, each padded to 8 hex digits, give a token of 32 characters; buf has a ninth
// byte for the terminator.
std::string random_token() {
    std::random_device rd;
    std::string t;
    for (int i = 0; i < 4; ++i) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08x", rd());
        t += buf;
    }
    return t;
}

// The zero port in the bind makes the kernel pick an unused one, and getsockname reads back which.
// The socket is closed before returning so that the program can bind the same number.
std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string rate_text(double frames_per_second) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", frames_per_second);
    return buf;
}

SequenceChecker::Kind kind_of(const std::string& format) {
    return format == "justfloat" ? SequenceChecker::Kind::JustFloat : SequenceChecker::Kind::FireWater;
}

}  // namespace

// The simulator runs with --seq, which puts the sequence number ahead of the channel values, hence
// the extra value: 4 channels make 5 values per frame.
Rig::Rig(const RigOptions& options) : opt_(options), checker_(kind_of(options.format), options.channels + 1) {}

// The steps depend on each other: the simulator's port must be known before serial_open, and the
// program's address before the client can connect. Each failure return leaves a reason in error,
// and dropping the unique_ptr destroys whatever the rig already holds.
std::unique_ptr<Rig> Rig::start(const RigOptions& o, std::string& error) {
    std::unique_ptr<Rig> rig(new Rig(o));
    const std::string logs = o.log_dir + "/" + o.label;
    auto sim = ChildProcess::start(
        o.sim,
        {"--tcp-server", "127.0.0.1:0", "--format", o.format, "--seq", "--rate", rate_text(o.frames_per_second),
         "--channels", std::to_string(o.channels), "--shape", "sine,square,saw", "--count", std::to_string(o.count)},
        logs + "-sim.log", error);
    if (!sim) return nullptr;
    rig->sim_.emplace(std::move(*sim));
    const auto listening = rig->sim_->wait_for_line("listening on", 10s);
    if (!listening) {
        error = "the simulator did not start:\n" + rig->sim_->output();
        return nullptr;
    }
    // The simulator was asked for port 0, so the real port is whatever follows the last colon of
    // its line.
    const std::string sim_port = listening->substr(listening->rfind(':') + 1);

    rig->token_ = random_token();
    auto program = ChildProcess::start(
        o.tidewire, {"serve", "--host", "127.0.0.1", "--port", std::to_string(free_port()), "--token", rig->token_},
        logs + "-tidewire.log", error);
    if (!program) return nullptr;
    rig->program_.emplace(std::move(*program));
    const auto serving = rig->program_->wait_for_line("Tidewire serving http://", 30s);
    std::smatch m;
    // The matches in m point into the string held by serving, so host and port are copied out
    // while it is still alive. Testing serving first keeps a timeout from being dereferenced.
    if (!serving || !std::regex_search(*serving, m, std::regex(R"(http://([^/:]+):(\d+)/)"))) {
        error = "tidewire serve did not report its address:\n" + rig->program_->output();
        return nullptr;
    }
    rig->host_ = m[1];
    rig->port_ = m[2];

    // The handler keeps a reference to the Rig itself, not to the local pointer; the object stays
    // at its heap address when the unique_ptr is returned.
    Rig& r = *rig;
    r.client_ = std::make_unique<IpcClient>(r.host_, r.port_, r.token_, o.compact);
    r.client_->on_message([&r](std::string_view message, bool binary) {
        r.scratch_.clear();
        // Binary messages are tried as the compact form and text ones as JSON. A message that is
        // not serial:data leaves scratch_ empty and goes on to the event checks below.
        if (binary ? append_compact_data(message, r.scratch_) : append_serial_data(message, r.scratch_)) {
            r.delivered_ += r.scratch_.size();
            r.checker_.feed(r.scratch_);
            // Every data message carries a seq the page acknowledges once it has handled it.
            const auto at = binary ? compact_header(message).rfind("\"seq\":") : message.rfind("\"seq\":");
            if (at != std::string_view::npos) {
                const std::string_view text = binary ? compact_header(message) : message;
                // The offset 6 skips "seq": with its quotes and colon. 24 characters are enough
                // for the 20 digits of the largest 64-bit number, and strtoull stops at the first
                // character after them.
                const std::uint64_t seq = std::strtoull(std::string(text.substr(at + 6, 24)).c_str(), nullptr, 10);
                // With an interval set, the seq only waits here; run_for sends it later, oldest
                // first.
                if (r.opt_.ack_interval.count() == 0)
                    r.client_->send("{\"ack\":" + std::to_string(seq) + "}");
                else
                    r.unacked_.push_back(seq);
            }
        } else if (message.starts_with("{\"event\":\"serial:overrun\"")) {
            const auto at = message.find("\"bytes\":");
            if (at != std::string_view::npos)
                r.overrun_ += std::strtoull(std::string(message.substr(at + 8, 24)).c_str(), nullptr, 10);
        } else if (message.find("\"serial:error\"") != std::string_view::npos ||
                   message.find("\"serial:close\"") != std::string_view::npos) {
            r.ended_ += std::string(message.substr(0, 300)) + "\n";
        }
    });

    const auto framing = r.call("serial_configure_framing",
        {{"timeoutMs", 100}, {"rule", {{"kind", "timeout"}}}, {"generation", 1}});
    const auto opened = r.call("serial_open",
        {{"path", "TCP-C:127.0.0.1:" + sim_port},
         {"config", {{"baudRate", 115200}, {"dataBits", 8}, {"stopBits", 1}, {"parity", "none"},
                     {"rtscts", false}, {"xonxoff", false}}}});
    // Both answers are checked together, so the error text shows the framing answer next to the
    // open answer.
    if (!framing || !framing->contains("ok") || !opened || !opened->contains("ok")) {
        error = "opening TCP-C failed: " + (framing ? framing->dump() : std::string("no answer")) + " / " +
                (opened ? opened->dump() : std::string("no answer"));
        return nullptr;
    }
    return rig;
}

// Returns nullopt instead of throwing when the fresh connection fails. That connection lives for
// one command and has no message handler, so nothing it receives changes the delivered bytes or
// the checker.
std::optional<nlohmann::json> Rig::call(const std::string& cmd, const nlohmann::json& args) {
    if (!client_dropped()) return client_->call(cmd, args, 10s);
    // The host dropped the reading client; a fresh connection still reaches the
    // commands (it is read at once, so it does not fall behind while waiting).
    try {
        IpcClient fresh(host_, port_, token_);
        return fresh.call(cmd, args, 10s);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// With a zero interval one pump covers the whole duration, as the handler acknowledges by itself.
// Otherwise each round pumps for one interval and then acknowledges at most one message: 200 ms at
// an interval of 50 ms releases about four, and the rest stay queued for the next run.
void Rig::run_for(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    if (opt_.ack_interval.count() == 0) {
        client_->pump(duration);
    } else {
        // A slow page: handles one data message per interval.
        while (!client_dropped() && std::chrono::steady_clock::now() < deadline) {
            // The smaller of the two keeps the last round from running past the deadline.
            client_->pump(std::min(opt_.ack_interval, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now())));
            if (!unacked_.empty()) {
                client_->send("{\"ack\":" + std::to_string(unacked_.front()) + "}");
                unacked_.pop_front();
            }
        }
    }
    std::this_thread::sleep_until(deadline);  // returns at once unless the client was dropped
}

std::optional<std::uint64_t> Rig::sim_bytes_sent() {
    const std::string needle = "tidewire-sim: sent ";
    // Counted before the signal goes out, so that a report from an earlier call is not mistaken
    // for the new answer.
    const std::size_t before = sim_->lines_with(needle).size();
    ::kill(sim_->pid(), SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto lines = sim_->lines_with(needle);
        if (lines.size() > before)
            return std::stoull(lines.back().substr(lines.back().find(needle) + needle.size()));
        // Waiting through run_for keeps the client reading, so the stream goes on while the report
        // is awaited.
        run_for(5ms);
    }
    return std::nullopt;
}

// nullopt means the command failed, 0 that there are no channels yet. The channel count is written
// only after a successful answer.
std::optional<std::uint64_t> Rig::stored_frames(std::size_t* channels) {
    const auto answer = call("wave_summary", nlohmann::json::object());
    if (!answer || !answer->contains("ok")) return std::nullopt;
    // value returns a temporary array; binding it to a const reference keeps it alive to the end
    // of the function.
    const auto& list = (*answer)["ok"].value("channels", nlohmann::json::array());
    if (channels) *channels = list.size();
    if (list.empty()) return 0;
    return list[0].value("end", std::uint64_t{0});
}

bool Rig::stream_ended() const {
    return !sim_->lines_with(" left").empty();
}

void Rig::close_session() { call("serial_close", nlohmann::json::object()); }

}  // namespace tidewire::bench
