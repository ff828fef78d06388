// tidewire-e2e-bench: drives the real program (`tidewire serve`) with the
// simulator and a WebSocket client, and prints one table: the loopback limit,
// ingest through a TCP-C connection, lossless delivery as `serial:data`, and
// the program's CPU use and peak memory. See bench/README.md.
#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <thread>

#include "bench/e2e/child_process.h"
#include "bench/e2e/ipc_client.h"
#include "bench/e2e/loopback.h"
#include "bench/e2e/proc_stats.h"
#include "bench/e2e/stream_check.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tidewire::bench;

namespace {

constexpr double kMB = 1e6;
constexpr std::uint64_t kStoreCapacity = 1048576;  // samples per channel when the store is full

struct Settings {
    std::string tidewire;
    std::string sim;
    std::string format = "justfloat";
    unsigned channels = 4;
    double seconds = 10;
    double raw_seconds = 3;
};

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

std::vector<std::string> sim_args(const Settings& s) {
    return {"--tcp-server", "127.0.0.1:0", "--format", s.format, "--seq", "--rate", "0",
            "--channels", std::to_string(s.channels), "--shape", "sine,square,saw"};
}

std::optional<std::uint16_t> sim_port(ChildProcess& sim) {
    const auto line = sim.wait_for_line("listening on", 10s);
    if (!line) return std::nullopt;
    return static_cast<std::uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
}

// Asks the simulator (SIGUSR1) how many bytes it has sent so far; `idle`
// passes the waiting time (the WebSocket client keeps reading meanwhile).
std::optional<std::uint64_t> sim_bytes_sent(ChildProcess& sim, const std::function<void()>& idle) {
    const std::string needle = "tidewire-sim: sent ";
    const std::size_t before = sim.lines_with(needle).size();
    ::kill(sim.pid(), SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto lines = sim.lines_with(needle);
        if (lines.size() > before) return std::stoull(lines.back().substr(lines.back().find(needle) + needle.size()));
        idle();
    }
    return std::nullopt;
}

SequenceChecker::Kind checker_kind(const Settings& s) {
    return s.format == "justfloat" ? SequenceChecker::Kind::JustFloat : SequenceChecker::Kind::FireWater;
}

void row(const char* what, const std::string& value, const std::string& note = "") {
    std::printf("  %-34s %-22s %s\n", what, value.c_str(), note.c_str());
}

std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::optional<std::uint64_t> stored_frames(IpcClient& ipc, std::size_t* channels) {
    const auto answer = ipc.call("wave_summary", nlohmann::json::object(), 5s);
    if (!answer || !answer->contains("ok")) return std::nullopt;
    const auto& list = (*answer)["ok"].value("channels", nlohmann::json::array());
    if (channels) *channels = list.size();
    if (list.empty()) return 0;
    return list[0].value("end", std::uint64_t{0});
}

int run_program(const Settings& s, const fs::path& dir, double raw_rate) {
    std::string error;
    auto sim = ChildProcess::start(s.sim, sim_args(s), (dir / "sim.log").string(), error);
    if (!sim) { std::fprintf(stderr, "%s\n", error.c_str()); return 1; }
    const auto port = sim_port(*sim);
    if (!port) { std::fprintf(stderr, "simulator did not start:\n%s", sim->output().c_str()); return 1; }

    const std::string token = random_token();
    auto program = ChildProcess::start(
        s.tidewire, {"serve", "--host", "127.0.0.1", "--port", std::to_string(free_port()), "--token", token},
        (dir / "tidewire.log").string(), error);
    if (!program) { std::fprintf(stderr, "%s\n", error.c_str()); return 1; }
    const auto serving = program->wait_for_line("Tidewire serving http://", 30s);
    std::smatch m;
    if (!serving || !std::regex_search(*serving, m, std::regex(R"(http://([^/:]+):(\d+)/)"))) {
        std::fprintf(stderr, "tidewire serve did not report its address:\n%s", program->output().c_str());
        return 1;
    }
    const std::string host = m[1], serve_port = m[2];

    SequenceChecker checker(checker_kind(s), s.channels + 1);
    std::uint64_t delivered = 0;
    std::string ended, scratch;
    IpcClient ipc(host, serve_port, token);
    ipc.on_message([&](std::string_view message) {
        scratch.clear();
        if (append_serial_data(message, scratch)) {
            delivered += scratch.size();
            checker.feed(scratch);
        } else if (message.find("\"serial:error\"") != std::string_view::npos ||
                   message.find("\"serial:close\"") != std::string_view::npos) {
            ended += std::string(message.substr(0, 300)) + "\n";
        }
    });

    const auto framing = ipc.call("serial_configure_framing",
        {{"timeoutMs", 100}, {"rule", {{"kind", "timeout"}}}, {"generation", 1}}, 10s);
    const auto opened = ipc.call("serial_open",
        {{"path", "TCP-C:127.0.0.1:" + std::to_string(*port)},
         {"config", {{"baudRate", 115200}, {"dataBits", 8}, {"stopBits", 1}, {"parity", "none"},
                     {"rtscts", false}, {"xonxoff", false}}}}, 10s);
    if (!framing || !framing->contains("ok") || !opened || !opened->contains("ok")) {
        std::fprintf(stderr, "opening TCP-C failed: %s / %s\n",
                     framing ? framing->dump().c_str() : "no answer", opened ? opened->dump().c_str() : "no answer");
        return 1;
    }

    ipc.pump(1s);  // warm-up: connection established, buffers filled
    const auto t0 = std::chrono::steady_clock::now();
    const ProcSample p0 = sample_process(program->pid());
    const auto sent0 = sim_bytes_sent(*sim, [&] { ipc.pump(5ms); });
    const std::uint64_t delivered0 = delivered, frames0 = checker.frames();
    const auto stored0 = stored_frames(ipc, nullptr);

    ipc.pump(std::chrono::milliseconds(static_cast<long>(s.seconds * 1000)));

    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const ProcSample p1 = sample_process(program->pid());
    const auto sent1 = sim_bytes_sent(*sim, [&] { ipc.pump(5ms); });
    const std::uint64_t delivered1 = delivered, frames1 = checker.frames();
    std::size_t store_channels = 0;
    const auto stored1 = stored_frames(ipc, &store_channels);
    ipc.call("serial_close", nlohmann::json::object(), 10s);

    const double ingest = sent0 && sent1 ? static_cast<double>(*sent1 - *sent0) / secs : 0;
    const double delivery = static_cast<double>(delivered1 - delivered0) / secs;
    // Delivery counts as lossless only when the client stayed connected throughout.
    const bool lossless = checker.lost() == 0 && checker.malformed() == 0 && checker.frames() > 0 &&
                          ipc.failure().empty();

    row("ingest through TCP-C", fmt("%.1f MB/s", ingest / kMB),
        fmt("%.1f %% of raw loopback (target >= 10 %%)", 100 * ingest / raw_rate));
    if (stored0 && stored1) {
        const double frames_rate = static_cast<double>(*stored1 - *stored0) / secs;
        row("samples stored (wave store)", fmt("%.2f M/s", frames_rate * static_cast<double>(store_channels) / 1e6),
            fmt("%.2f M frames/s", frames_rate / 1e6) + " x " + std::to_string(store_channels) + " channels" +
                (*stored1 >= kStoreCapacity ? ", store full" : ", store not yet full"));
    } else {
        row("samples stored (wave store)", "n/a", "wave_summary gave no answer");
    }
    row("delivered as serial:data", fmt("%.1f MB/s", delivery / kMB),
        fmt("%.2f M frames/s, ", static_cast<double>(frames1 - frames0) / secs / 1e6) +
            (lossless ? "lossless" : ipc.failure().empty() ? "LOSS" : "CONNECTION LOST") + " (target >= 10 MB/s lossless)");
    row("  frames checked / lost / malformed",
        std::to_string(checker.frames()) + " / " + std::to_string(checker.lost()) + " / " +
            std::to_string(checker.malformed()));
    row("tidewire CPU", fmt("%.0f %% of one core", 100 * (p1.cpu_seconds - p0.cpu_seconds) / secs));
    row("tidewire peak RSS", fmt("%.0f MB", static_cast<double>(p1.peak_rss_bytes) / kMB), "(target < 300 MB)");
    if (!ended.empty()) std::printf("  the session ended early:\n%s", ended.c_str());
    if (!ipc.failure().empty()) std::printf("  WebSocket failed: %s\n", ipc.failure().c_str());
    if (!program->running()) std::printf("  tidewire ended during the run: %s\n", program->output().c_str());
    const ProcSample me = sample_process(::getpid());
    row("benchmark client CPU (whole run)", fmt("%.1f s", me.cpu_seconds));
    if (!ipc.failure().empty() || !program->running()) return 1;
    return lossless ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // keep the table and error lines in order
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();  // build/bench/e2e
    Settings s;
    s.tidewire = (here / "../../shell/tidewire").lexically_normal().string();
    s.sim = (here / "../../tools/sim/tidewire-sim").lexically_normal().string();

    CLI::App app{"End-to-end throughput of tidewire serve fed by tidewire-sim over TCP-C", "tidewire-e2e-bench"};
    app.add_option("--tidewire", s.tidewire, "The tidewire program")->capture_default_str();
    app.add_option("--sim", s.sim, "The simulator")->capture_default_str();
    app.add_option("--format", s.format, "Stream format")->check(CLI::IsMember({"justfloat", "firewater"}))
        ->capture_default_str();
    app.add_option("--channels", s.channels, "Channels besides the sequence number")
        ->check(CLI::Range(1u, 64u))->capture_default_str();
    app.add_option("--seconds", s.seconds, "Length of the measured window")
        ->check(CLI::Range(1.0, 600.0))->capture_default_str();
    app.add_option("--raw-seconds", s.raw_seconds, "Length of each plain loopback measurement")
        ->check(CLI::Range(0.5, 60.0))->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    char tmpl[] = "/tmp/tidewire-e2e-XXXXXX";
    if (!mkdtemp(tmpl)) { std::perror("mkdtemp"); return 1; }
    const fs::path dir = tmpl;
    const auto raw_window = std::chrono::milliseconds(static_cast<long>(s.raw_seconds * 1000));

    std::printf("Tidewire end-to-end benchmark (%s, %u channels + sequence number, %u CPUs)\n",
                s.format.c_str(), s.channels, std::thread::hardware_concurrency());
    const Throughput raw = raw_loopback(raw_window);
    row("raw loopback TCP (limit)", fmt("%.0f MB/s", raw.per_second() / kMB), "64 KiB writes");

    int rc = 0;
    {
        std::string error;
        auto sim = ChildProcess::start(s.sim, sim_args(s), (dir / "sim-alone.log").string(), error);
        const auto port = sim ? sim_port(*sim) : std::nullopt;
        if (!port) {
            std::fprintf(stderr, "simulator did not start: %s\n", error.c_str());
            return 1;
        }
        std::string sample;
        sample.reserve(1 << 20);
        const Throughput alone = drain_tcp(*port, raw_window, &sample);
        SequenceChecker check(checker_kind(s), s.channels + 1);
        check.feed(sample);
        row("simulator alone", fmt("%.0f MB/s", alone.per_second() / kMB),
            fmt("%.1f %% of raw loopback; ", 100 * alone.per_second() / raw.per_second()) +
                std::to_string(check.frames()) + " frames checked, " + std::to_string(check.lost() + check.malformed()) +
                " bad");
    }

    if (!fs::exists(s.tidewire)) {
        row("tidewire serve", "not measured", s.tidewire + " does not exist yet");
    } else {
        try {
            rc = run_program(s, dir, raw.per_second());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "benchmark failed: %s (logs in %s)\n", e.what(), dir.c_str());
            return 1;
        }
    }
    std::error_code ignored;
    if (rc == 0) fs::remove_all(dir, ignored);
    else std::printf("  logs kept in %s\n", dir.c_str());
    return rc;
}
