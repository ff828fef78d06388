// tidewire-e2e-bench: drives the real program (`tidewire serve`) with the
// simulator and a WebSocket client, and prints one short table in phases:
// ingest (simulator unpaced: how fast the program takes bytes in and stores
// samples), delivery (simulator paced a little above the delivery target:
// does every frame reach the client, in order) and a slow page (a client that
// acknowledges slowly: delivered + overrun = sent). See bench/README.md.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench/e2e/loopback.h"
#include "bench/e2e/proc_stats.h"
#include "bench/e2e/rig.h"
#include "bench/e2e/stream_check.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tidewire::bench;

namespace {

constexpr double kMB = 1e6;
constexpr std::uint64_t kStoreCapacity = 1048576;  // samples per channel when the store is full
constexpr double kSimMaxFrameRate = 10e6;          // highest --rate the simulator accepts

struct Settings {
    std::string tidewire;
    std::string sim;
    std::string format = "justfloat";
    unsigned channels = 4;
    double seconds = 10;
    double raw_seconds = 3;
    double paced_mb = 10.5;  // delivery phase: MB/s the simulator is paced to
    bool search = false;
    double search_seconds = 4;
    std::string wire = "compact";  // how the client takes serial:data: compact (as the page) or json
};

// Exit codes: 0 all phases ran and delivery was lossless; 3 frames were lost in
// the delivery phase; 1 the program could not be driven or ended by itself.
enum Verdict { kOk = 0, kBroken = 1, kLoss = 3 };

void row(const char* what, const std::string& value, const std::string& note = "") {
    std::printf("  %-30s %-14s %s\n", what, value.c_str(), note.c_str());
}

std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::chrono::milliseconds ms(double seconds) {
    return std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

// Mean length of the whole lines in `sample` (0 when it holds fewer than two line ends).
double mean_line_bytes(const std::string& sample) {
    const std::size_t first = sample.find('\n'), last = sample.rfind('\n');
    if (first == std::string::npos || first == last) return 0;
    const auto lines = std::count(sample.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                                  sample.begin() + static_cast<std::ptrdiff_t>(last) + 1, '\n');
    return static_cast<double>(last - first) / static_cast<double>(lines);
}

RigOptions rig_options(const Settings& s, const fs::path& dir, const std::string& label, double frame_rate) {
    RigOptions o;
    o.tidewire = s.tidewire;
    o.sim = s.sim;
    o.format = s.format;
    o.channels = s.channels;
    o.frames_per_second = frame_rate;
    o.log_dir = dir.string();
    o.label = label;
    o.compact = s.wire == "compact";
    return o;
}

// What went wrong in a run, looked at before the session is closed (closing
// it ends the simulator's stream too): a stream that ended, a program that
// ended by itself. Any of these makes the run broken.
struct Troubles {
    bool broken = false;
    std::string text;
};

Troubles troubles_of(Rig& rig) {
    Troubles t;
    if (!rig.session_events().empty()) t.text += "    the session ended early:\n" + rig.session_events();
    if (rig.stream_ended()) {
        t.text += "    the simulator's stream to the program ended during the run\n";
        t.broken = true;
    }
    if (!rig.program().running()) {
        t.text += "    tidewire ended during the run:\n" + rig.program().output();
        t.broken = true;
    }
    return t;
}

// Phase 1: the simulator sends as fast as the program reads. The client is
// expected to fall behind and be dropped by the host; that is reported, not failed.
Verdict ingest_phase(const Settings& s, const fs::path& dir, double raw_rate) {
    std::string error;
    auto rig = Rig::start(rig_options(s, dir, "ingest", 0), error);
    if (!rig) { std::fprintf(stderr, "ingest phase: %s\n", error.c_str()); return kBroken; }

    rig->run_for(1s);  // warm-up: connection established, buffers filled
    const auto t0 = std::chrono::steady_clock::now();
    const ProcSample p0 = sample_process(rig->program().pid());
    const auto sent0 = rig->sim_bytes_sent();
    const auto stored0 = rig->stored_frames();
    const bool dropped_in_warmup = rig->client_dropped();

    rig->run_for(ms(s.seconds));

    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const ProcSample p1 = sample_process(rig->program().pid());
    const auto sent1 = rig->sim_bytes_sent();
    std::size_t store_channels = 0;
    const auto stored1 = rig->stored_frames(&store_channels);
    const Troubles troubles = troubles_of(*rig);
    rig->close_session();

    std::printf("Phase 1, ingest (simulator unpaced, %.0f s window)\n", s.seconds);
    if (sent0 && sent1) {
        const double ingest = static_cast<double>(*sent1 - *sent0) / secs;
        row("ingest through TCP-C", fmt("%.0f MB/s", ingest / kMB),
            fmt("%.1f %% of raw loopback (target >= 10 %%)", 100 * ingest / raw_rate));
    } else {
        row("ingest through TCP-C", "n/a", "the simulator did not report its byte count");
    }
    if (stored0 && stored1) {
        const double frames_rate = static_cast<double>(*stored1 - *stored0) / secs;
        row("samples stored", fmt("%.1f M/s", frames_rate * static_cast<double>(store_channels) / 1e6),
            fmt("%.2f M frames/s x ", frames_rate / 1e6) + std::to_string(store_channels) + " channels" +
                (*stored1 >= kStoreCapacity ? ", store full" : ", store NOT full"));
    } else {
        row("samples stored", "n/a", "wave_summary gave no answer");
    }
    row("tidewire CPU", fmt("%.0f %%", 100 * (p1.cpu_seconds - p0.cpu_seconds) / secs), "of one core");
    row("tidewire peak RSS", fmt("%.0f MB", static_cast<double>(p1.peak_rss_bytes) / kMB),
        "target < 300 MB with a full store");
    row("WebSocket client", rig->client_dropped() ? "dropped" : "kept",
        rig->client_dropped()
            ? std::string(dropped_in_warmup ? "in the warm-up" : "during the window") + ": " + rig->client_failure()
            : fmt("%.0f MB delivered, ", static_cast<double>(rig->delivered_bytes()) / kMB) +
                  fmt("%.0f MB announced as overrun", static_cast<double>(rig->overrun_bytes()) / kMB));
    std::fputs(troubles.text.c_str(), stdout);
    return troubles.broken ? kBroken : kOk;
}

struct Delivery {
    double paced_mb = 0;      // what the simulator was asked for
    double sent_mb = 0;       // what it sent over the window
    double delivered_mb = 0;  // what reached the client over the window
    double program_cpu = 0;   // share of one core over the window
    double client_cpu = 0;    // the same for this benchmark's own process (the client)
    bool lossless = false;
    bool broken = false;
    std::string detail;
    std::string troubles;
};

// One paced run: the client must receive every frame, in order.
Delivery paced_run(const Settings& s, const fs::path& dir, const std::string& label, double frame_rate,
                   double frame_bytes, double seconds) {
    Delivery d;
    d.paced_mb = frame_rate * frame_bytes / kMB;
    std::string error;
    auto rig = Rig::start(rig_options(s, dir, label, frame_rate), error);
    if (!rig) {
        d.broken = true;
        d.detail = error;
        return d;
    }
    rig->run_for(1s);
    const auto t0 = std::chrono::steady_clock::now();
    const ProcSample program0 = sample_process(rig->program().pid()), client0 = sample_process(::getpid());
    const auto sent0 = rig->sim_bytes_sent();
    const std::uint64_t delivered0 = rig->delivered_bytes();
    rig->run_for(ms(seconds));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const ProcSample program1 = sample_process(rig->program().pid()), client1 = sample_process(::getpid());
    d.program_cpu = (program1.cpu_seconds - program0.cpu_seconds) / secs;
    d.client_cpu = (client1.cpu_seconds - client0.cpu_seconds) / secs;
    const auto sent1 = rig->sim_bytes_sent();
    d.delivered_mb = static_cast<double>(rig->delivered_bytes() - delivered0) / secs / kMB;
    d.sent_mb = sent0 && sent1 ? static_cast<double>(*sent1 - *sent0) / secs / kMB : 0;
    const Troubles troubles = troubles_of(*rig);
    rig->close_session();

    const SequenceChecker& c = rig->checker();
    // Lossless only when the client stayed connected and saw frames throughout.
    d.lossless = c.lost() == 0 && c.malformed() == 0 && c.frames() > 0 && !rig->client_dropped();
    d.detail = std::to_string(c.frames()) + " frames checked, " + std::to_string(c.lost()) + " lost, " +
               std::to_string(c.malformed()) + " malformed";
    if (rig->client_dropped()) d.detail += "; client dropped: " + rig->client_failure();
    d.broken = troubles.broken;
    d.troubles = troubles.text;
    return d;
}

// Phase 2: paced a little above the target, every frame must arrive.
Verdict delivery_phase(const Settings& s, const fs::path& dir, double frame_bytes) {
    const double frame_rate = std::ceil(s.paced_mb * kMB / frame_bytes);
    std::printf("Phase 2, delivery (simulator paced to %.0f frames/s x %.1f B = %.1f MB/s, %.0f s window)\n",
                frame_rate, frame_bytes, frame_rate * frame_bytes / kMB, s.seconds);
    const Delivery d = paced_run(s, dir, "delivery", frame_rate, frame_bytes, s.seconds);
    if (d.sent_mb == 0 && d.delivered_mb == 0 && d.broken) {
        std::fprintf(stderr, "delivery phase: %s\n", d.detail.c_str());
        return kBroken;
    }
    row("delivered as serial:data", fmt("%.1f MB/s", d.delivered_mb),
        std::string(d.lossless ? "lossless" : "LOSS") + fmt(" (simulator sent %.1f MB/s;", d.sent_mb) +
            " target >= 10 MB/s lossless)");
    row("  sequence check", "", d.detail);
    row("CPU tidewire / client", fmt("%.0f %% / ", 100 * d.program_cpu) + fmt("%.0f %%", 100 * d.client_cpu),
        "of one core");
    std::fputs(d.troubles.c_str(), stdout);
    if (d.broken) return kBroken;
    return d.lossless ? kOk : kLoss;
}

// Phase 3: a slow page. The simulator sends a fixed number of JustFloat frames
// at the delivery pace while the client acknowledges one data message per
// 100 ms (a page far slower than the device). The host must keep the client,
// and every byte must be accounted for: delivered + overrun = sent.
Verdict slow_page_phase(const Settings& s, const fs::path& dir) {
    const double frame_bytes = 4.0 * (s.channels + 1) + 4;  // JustFloat: floats + tail
    const double frame_rate = std::ceil(s.paced_mb * kMB / frame_bytes);
    RigOptions o = rig_options(s, dir, "slow-page", frame_rate);
    o.format = "justfloat";
    o.count = static_cast<std::uint64_t>(frame_rate * s.seconds);
    o.ack_interval = 100ms;
    const std::uint64_t sent = o.count * static_cast<std::uint64_t>(frame_bytes);
    std::printf(
        "Phase 3, slow page (%.1f MB/s for %.0f s, JustFloat; the client acknowledges one message per 100 ms)\n",
        frame_rate * frame_bytes / kMB, s.seconds);
    std::string error;
    auto rig = Rig::start(o, error);
    if (!rig) {
        std::fprintf(stderr, "slow-page phase: %s\n", error.c_str());
        return kBroken;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const auto settled = [&] { return rig->delivered_bytes() + rig->overrun_bytes() >= sent; };
    while (!settled() && !rig->client_dropped() && std::chrono::steady_clock::now() - t0 < ms(s.seconds) + 120s)
        rig->run_for(200ms);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::uint64_t delivered = rig->delivered_bytes(), overrun = rig->overrun_bytes();
    const bool exact = delivered + overrun == sent;
    row("sent by the device", std::to_string(sent) + " B");
    row("delivered + overrun", std::to_string(delivered) + " + " + std::to_string(overrun),
        std::string("= ") + std::to_string(delivered + overrun) + (exact ? " = sent" : " != sent (LOSS)"));
    row("client", rig->client_dropped() ? "dropped" : "kept", rig->client_dropped() ? rig->client_failure() : "");
    row("accounted after", fmt("%.1f s", secs));
    return exact && !rig->client_dropped() ? kOk : kLoss;
}

// Phase 4 (optional): raise the paced rate by half each step until delivery
// is no longer lossless or falls clearly short of the pace.
void search_phase(const Settings& s, const fs::path& dir, double frame_bytes) {
    std::printf("Phase 4, highest lossless paced rate (%.0f s per step)\n", s.search_seconds);
    double best = 0;
    std::string stop = "the simulator's highest rate";
    for (double mb = s.paced_mb; mb * kMB / frame_bytes <= kSimMaxFrameRate; mb *= 1.5) {
        const double frame_rate = std::ceil(mb * kMB / frame_bytes);
        const Delivery d = paced_run(s, dir, "search", frame_rate, frame_bytes, s.search_seconds);
        std::printf("    paced %.1f MB/s: delivered %.1f MB/s (CPU tidewire %.0f %%, client %.0f %%), %s\n%s",
                    d.paced_mb, d.delivered_mb, 100 * d.program_cpu, 100 * d.client_cpu,
                    d.lossless ? "lossless" : d.detail.c_str(), d.troubles.c_str());
        if (!d.lossless || d.broken) { stop = "loss or a dropped client"; break; }
        if (d.delivered_mb < 0.9 * d.paced_mb) { stop = "delivery fell behind the pace"; break; }
        best = d.delivered_mb;
    }
    row("highest lossless delivery", best > 0 ? fmt("%.1f MB/s", best) : "none", "next step: " + stop);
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
    app.add_option("--seconds", s.seconds, "Length of the measured window of each phase")
        ->check(CLI::Range(1.0, 600.0))->capture_default_str();
    app.add_option("--raw-seconds", s.raw_seconds, "Length of each plain loopback measurement")
        ->check(CLI::Range(0.5, 60.0))->capture_default_str();
    app.add_option("--paced-mb", s.paced_mb, "Delivery phase: byte rate the simulator is paced to, in MB/s")
        ->check(CLI::Range(0.1, 10000.0))->capture_default_str();
    app.add_option("--wire", s.wire, "Form of serial:data the client asks for: compact (as the interface) or json")
        ->check(CLI::IsMember({"compact", "json"}))
        ->capture_default_str();
    app.add_flag("--search", s.search, "Also search for the highest paced rate that is still lossless");
    app.add_option("--search-seconds", s.search_seconds, "Window of each search step")
        ->check(CLI::Range(1.0, 60.0))->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    char tmpl[] = "/tmp/tidewire-e2e-XXXXXX";
    if (!mkdtemp(tmpl)) { std::perror("mkdtemp"); return 1; }
    const fs::path dir = tmpl;
    const auto raw_window = ms(s.raw_seconds);

    std::printf("Tidewire end-to-end benchmark (%s, %u channels + sequence number, %u CPUs, %s serial:data)\n",
                s.format.c_str(), s.channels, std::thread::hardware_concurrency(), s.wire.c_str());
    const Throughput raw = raw_loopback(raw_window);
    row("raw loopback TCP (limit)", fmt("%.0f MB/s", raw.per_second() / kMB), "64 KiB writes");

    // The simulator alone, read straight from its socket: how fast the load
    // source goes, and the mean size of its frames (FireWater lines vary).
    double frame_bytes = 0;
    {
        std::string error;
        auto sim = ChildProcess::start(
            s.sim, {"--tcp-server", "127.0.0.1:0", "--format", s.format, "--seq", "--rate", "0", "--channels",
                    std::to_string(s.channels), "--shape", "sine,square,saw"},
            (dir / "sim-alone.log").string(), error);
        const auto line = sim ? sim->wait_for_line("listening on", 10s) : std::nullopt;
        if (!line) {
            std::fprintf(stderr, "simulator did not start: %s\n", error.c_str());
            return 1;
        }
        const auto port = static_cast<std::uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
        std::string sample;
        sample.reserve(1 << 20);
        const Throughput alone = drain_tcp(port, raw_window, &sample);
        SequenceChecker check(s.format == "justfloat" ? SequenceChecker::Kind::JustFloat
                                                      : SequenceChecker::Kind::FireWater,
                              s.channels + 1);
        check.feed(sample);
        frame_bytes = s.format == "justfloat" ? 4.0 * (s.channels + 2) : mean_line_bytes(sample);
        row("simulator alone", fmt("%.0f MB/s", alone.per_second() / kMB),
            fmt("%.0f %% of raw loopback; ", 100 * alone.per_second() / raw.per_second()) +
                std::to_string(check.frames()) + " frames checked, " +
                std::to_string(check.lost() + check.malformed()) + " bad");
        if (frame_bytes <= 0) {
            std::fprintf(stderr, "the simulator's stream held no whole frame\n");
            return 1;
        }
    }

    if (!fs::exists(s.tidewire)) {
        row("tidewire serve", "not measured", s.tidewire + " does not exist yet");
        return 0;
    }
    int rc = kOk;
    try {
        const Verdict ingest = ingest_phase(s, dir, raw.per_second());
        const Verdict delivery = delivery_phase(s, dir, frame_bytes);
        const Verdict slow = slow_page_phase(s, dir);
        if (s.search && delivery != kBroken) search_phase(s, dir, frame_bytes);
        rc = ingest == kBroken || delivery == kBroken || slow == kBroken ? kBroken : delivery != kOk ? delivery : slow;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s (logs in %s)\n", e.what(), dir.c_str());
        return 1;
    }
    std::error_code ignored;
    if (rc == kOk) fs::remove_all(dir, ignored);
    else std::printf("  logs kept in %s\n", dir.c_str());
    return rc;
}
