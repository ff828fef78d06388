// Waveform engine throughput. Every ingest benchmark feeds the same kind of
// traffic a device sends, in 64 KiB chunks, to a WaveStore; BM_Memcpy_* copies
// the same bytes in the same chunks. After the run a table gives each figure as
// a ratio to its memcpy, since absolute speeds move with the machine's load.
//
// Goals: JustFloat (8 channels) at least 25 % of memcpy; FireWater at least
// 30 M values/s; JSON at least 100 MB/s; a view of 8 x 1048576 samples at
// width 2000 at most twice a plain min/max scan, and at most 10 ms with its
// JSON text; the CSV text of 8 x 1048576 samples in under 2 s. The same view
// on the time axis (window given in seconds, answer with the points' times)
// and the window statistics of the whole store (min, max, mean, RMS per
// channel) are held to the same 2 x plain scan. A trigger search that finds
// nothing in a whole ring (its worst case) and 1024 time anchors, both done
// on top of a following view, stay well below the view itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/wave/csv.h"
#include "core/wave/store.h"
#include "core/wave/trigger.h"
#include "core/wave/view.h"

using namespace tidewire::wave;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kChunk = 65536;
constexpr std::size_t kStreamBytes = 1 << 20;  // traffic per iteration
constexpr int kChannels = 8;
constexpr std::size_t kFull = kRingLimit;

// A slow sine per channel with some noise in the low digits, like a sensor.
double signal(std::size_t frame, int channel) {
    return 100.0 * std::sin(0.001 * static_cast<double>(frame) + channel) + 0.37 * static_cast<double>(frame % 7);
}

Bytes justfloat_stream(std::size_t& frames) {
    Bytes out;
    frames = 0;
    while (out.size() + 4 * (kChannels + 1) <= kStreamBytes) {
        for (int c = 0; c < kChannels; ++c) {
            float f = static_cast<float>(signal(frames, c));
            std::uint8_t b[4];
            std::memcpy(b, &f, 4);
            out.insert(out.end(), b, b + 4);
        }
        out.insert(out.end(), {0x00, 0x00, 0x80, 0x7F});
        ++frames;
    }
    return out;
}

// Lines such as "ch:12.345,-3.5,...\n" with three decimals.
Bytes firewater_stream(std::size_t& values) {
    std::string text;
    values = 0;
    char buf[32];
    for (std::size_t f = 0; text.size() < kStreamBytes - 200; ++f) {
        text += "ch:";
        for (int c = 0; c < kChannels; ++c) {
            if (c) text.push_back(',');
            std::snprintf(buf, sizeof buf, "%.3f", signal(f, c));
            text += buf;
            ++values;
        }
        text += "\r\n";
    }
    return Bytes(text.begin(), text.end());
}

// Objects such as {"v":[12.345,-3.5,...]} one per line.
Bytes json_stream(std::size_t& values) {
    std::string text;
    char buf[32];
    values = 0;
    for (std::size_t f = 0; text.size() < kStreamBytes - 200; ++f, values += kChannels) {
        text += "{\"v\":[";
        for (int c = 0; c < kChannels; ++c) {
            if (c) text.push_back(',');
            std::snprintf(buf, sizeof buf, "%.3f", signal(f, c));
            text += buf;
        }
        text += "]}\n";
    }
    return Bytes(text.begin(), text.end());
}

void feed_all(WaveStore& store, const Bytes& data) {
    for (std::size_t at = 0; at < data.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, data.size() - at);
        benchmark::DoNotOptimize(store.ingest(std::span(data).subspan(at, n)));
    }
}

void run_ingest(benchmark::State& state, const Bytes& data, const char* mode, double values_per_pass) {
    WaveStore store;
    (void)store.set_protocol(mode);
    feed_all(store, data);  // channels exist and the rings start filling
    for (auto _ : state) feed_all(store, data);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["values/s"] =
        benchmark::Counter(values_per_pass * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void run_memcpy(benchmark::State& state, const Bytes& data) {
    Bytes dst(kChunk);
    for (auto _ : state) {
        for (std::size_t at = 0; at < data.size(); at += kChunk) {
            const std::size_t n = std::min(kChunk, data.size() - at);
            std::memcpy(dst.data(), data.data() + at, n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The same bytes copied into a destination as large as 8 full rings, moving
// on through it chunk by chunk: the copy then leaves the caches as the rings'
// writes do. A second baseline for JustFloat, next to the in-cache copy.
void BM_Memcpy_JustFloat_RingSized(benchmark::State& state);

const Bytes& justfloat_data() {
    static std::size_t frames = 0;
    static const Bytes data = justfloat_stream(frames);
    return data;
}
double justfloat_values() {
    return static_cast<double>(justfloat_data().size() / (4 * (kChannels + 1)) * kChannels);
}
const Bytes& firewater_data(std::size_t* values = nullptr) {
    static std::size_t count = 0;
    static const Bytes data = firewater_stream(count);
    if (values) *values = count;
    return data;
}
const Bytes& json_data(std::size_t* values = nullptr) {
    static std::size_t count = 0;
    static const Bytes data = json_stream(count);
    if (values) *values = count;
    return data;
}

void BM_Memcpy_JustFloat(benchmark::State& s) { run_memcpy(s, justfloat_data()); }
void BM_Memcpy_JustFloat_RingSized(benchmark::State& state) {
    const Bytes& data = justfloat_data();
    Bytes dst(kChannels * kFull * sizeof(float), 1);  // touched, so no page faults in the loop
    std::size_t at_dst = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < data.size(); at += kChunk) {
            const std::size_t n = std::min(kChunk, data.size() - at);
            if (at_dst + n > dst.size()) at_dst = 0;
            std::memcpy(dst.data() + at_dst, data.data() + at, n);
            at_dst += n;
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
void BM_Ingest_JustFloat(benchmark::State& s) { run_ingest(s, justfloat_data(), "justfloat", justfloat_values()); }
void BM_Memcpy_FireWater(benchmark::State& s) { run_memcpy(s, firewater_data()); }
void BM_Ingest_FireWater(benchmark::State& s) {
    std::size_t values = 0;
    const Bytes& data = firewater_data(&values);
    run_ingest(s, data, "firewater", static_cast<double>(values));
}
void BM_Memcpy_Json(benchmark::State& s) { run_memcpy(s, json_data()); }
void BM_Ingest_Json(benchmark::State& s) {
    std::size_t values = 0;
    const Bytes& data = json_data(&values);
    run_ingest(s, data, "json", static_cast<double>(values));
}

// A store with 8 full channels.
WaveStore& full_store() {
    static WaveStore* store = [] {
        auto* s = new WaveStore();  // lives for the whole run
        (void)s->set_protocol("justfloat");
        std::size_t frames = 0;
        const Bytes data = justfloat_stream(frames);
        while (s->sample_count() < kFull) feed_all(*s, data);
        return s;
    }();
    return *store;
}

std::vector<std::vector<float>> full_samples() {
    std::vector<std::vector<float>> out;
    for (const ChannelSnapshot& ch : full_store().snapshot()) out.push_back(ch.samples);
    return out;
}

// The plain scan a view is held against: min and max of every sample.
void BM_View_PlainMinMaxScan(benchmark::State& state) {
    const auto samples = full_samples();
    for (auto _ : state) {
        double lo = INFINITY, hi = -INFINITY;
        for (const auto& ch : samples) {
            for (float f : ch) {
                const double y = static_cast<double>(f);
                lo = y < lo ? y : lo;
                hi = y > hi ? y : hi;
            }
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChannels * kFull * sizeof(float)));
}

void BM_View_Compute(benchmark::State& state) {
    WaveStore& store = full_store();
    const double end = static_cast<double>(store.sample_count());
    for (auto _ : state) {
        auto v = store.view(end - kFull, end, 2000, 1);
        benchmark::DoNotOptimize(v.value().traces.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChannels * kFull * sizeof(float)));
}

// The whole answer: the view and its JSON text.
void BM_View_WithJsonText(benchmark::State& state) {
    WaveStore& store = full_store();
    const double end = static_cast<double>(store.sample_count());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto v = store.view(end - kFull, end, 2000, 1);
        std::string text = view_json_text(v.value());
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}

// The same answer through a JSON document, as the hosts serialise replies.
void BM_View_WithJsonDocument(benchmark::State& state) {
    WaveStore& store = full_store();
    const double end = static_cast<double>(store.sample_count());
    for (auto _ : state) {
        auto v = store.view(end - kFull, end, 2000, 1);
        std::string text = view_to_json(v.value()).dump();
        benchmark::DoNotOptimize(text.data());
    }
}

// The view of the whole store with its window in seconds: two time lookups,
// the same reduction, and the times of the answer's points.
void BM_Trigger_WholeRingNoCrossing(benchmark::State& state) {
    WaveStore& store = full_store();
    // A level above every value: the search reads the whole ring and finds nothing.
    const TriggerSpec spec{0, 1e9, Edge::Rising, 0, kFull};
    for (auto _ : state) {
        auto hit = store.read(
            [&](std::span<const WaveChannel> channels, const Timeline&) { return find_trigger(channels, spec); });
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFull * sizeof(float)));
}

void BM_TimeAnchors_1024(benchmark::State& state) {
    WaveStore& store = full_store();
    std::size_t count = 0;
    for (auto _ : state) {
        auto anchors = store.read([&](std::span<const WaveChannel>, const Timeline& timeline) {
            return time_anchors(timeline, timeline.base(), timeline.end() - 1, 1024);
        });
        count = anchors.size();
        benchmark::DoNotOptimize(anchors.data());
    }
    state.counters["anchors"] = static_cast<double>(count);
}

void BM_View_TimeAxis(benchmark::State& state) {
    WaveStore& store = full_store();
    const tidewire::Json span = store.summary()["time"];
    const double first = span["first"].get<double>(), last = span["last"].get<double>();
    std::size_t times = 0;
    for (auto _ : state) {
        auto v = store.view(first, last, 2000, 1, Axis::Time);
        times = v.value().times->size();
        benchmark::DoNotOptimize(v.value().traces.data());
    }
    state.counters["times"] = static_cast<double>(times);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChannels * kFull * sizeof(float)));
}

void BM_View_TimeAxisWithJsonText(benchmark::State& state) {
    WaveStore& store = full_store();
    const tidewire::Json span = store.summary()["time"];
    const double first = span["first"].get<double>(), last = span["last"].get<double>();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto v = store.view(first, last, 2000, 1, Axis::Time);
        std::string text = view_json_text(v.value());
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}

// Statistics of every channel over the whole store.
void BM_Stats_Window(benchmark::State& state) {
    WaveStore& store = full_store();
    const double end = static_cast<double>(store.sample_count());
    for (auto _ : state) {
        auto st = store.stats(end - kFull, end, Axis::Samples);
        benchmark::DoNotOptimize(st.value().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChannels * kFull * sizeof(float)));
}

void BM_Csv_BuildWithTime(benchmark::State& state) {
    TimeColumn times;
    const WaveSnapshot snapshot = full_store().snapshot(times);
    for (auto _ : state) {
        std::string csv = build_csv(snapshot, times);
        benchmark::DoNotOptimize(csv.data());
    }
}

void BM_Csv_Build(benchmark::State& state) {
    const WaveSnapshot snapshot = full_store().snapshot();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string csv = build_csv(snapshot);
        bytes = csv.size();
        benchmark::DoNotOptimize(csv.data());
    }
    state.counters["csv_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_Memcpy_JustFloat);
BENCHMARK(BM_Memcpy_JustFloat_RingSized);
BENCHMARK(BM_Ingest_JustFloat);
BENCHMARK(BM_Memcpy_FireWater);
BENCHMARK(BM_Ingest_FireWater);
BENCHMARK(BM_Memcpy_Json);
BENCHMARK(BM_Ingest_Json);
BENCHMARK(BM_View_PlainMinMaxScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_Compute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_WithJsonText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_WithJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trigger_WholeRingNoCrossing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAnchors_1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_TimeAxis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_TimeAxisWithJsonText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stats_Window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv_Build)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Csv_BuildWithTime)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps every run's figures for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            Figure f;
            f.seconds = r.GetAdjustedCPUTime() / unit_per_second(r.time_unit);
            if (auto it = r.counters.find("bytes_per_second"); it != r.counters.end()) f.bytes_per_second = it->second;
            if (auto it = r.counters.find("values/s"); it != r.counters.end()) f.values_per_second = it->second;
            figures_[r.benchmark_name()] = f;
        }
    }

    void print_table() const {
        std::printf("\nWaveform engine figures (ratios within this run)\n");
        ratio("JustFloat ingest, 8 channels", "BM_Ingest_JustFloat", "BM_Memcpy_JustFloat", 0.25);
        ratio("  same, to a ring-sized memcpy", "BM_Ingest_JustFloat", "BM_Memcpy_JustFloat_RingSized", 0);
        ratio("FireWater ingest", "BM_Ingest_FireWater", "BM_Memcpy_FireWater", 0);
        ratio("JSON ingest", "BM_Ingest_Json", "BM_Memcpy_Json", 0);
        if (auto fw = get("BM_Ingest_FireWater")) {
            std::printf("  %-38s %8.1f M values/s   (goal >= 30)\n", "FireWater values", fw->values_per_second / 1e6);
        }
        if (auto js = get("BM_Ingest_Json")) {
            std::printf("  %-38s %8.1f MB/s   (goal >= 100)\n", "JSON bytes", js->bytes_per_second / 1e6);
        }
        auto scan = get("BM_View_PlainMinMaxScan");
        auto view = get("BM_View_Compute");
        auto text = get("BM_View_WithJsonText");
        auto doc = get("BM_View_WithJsonDocument");
        if (scan && view) {
            std::printf("  %-38s %8.2f x plain scan   (goal <= 2)\n", "view 8 x 1048576, width 2000", view->seconds / scan->seconds);
        }
        if (text) std::printf("  %-38s %8.2f ms   (goal <= 10)\n", "view with JSON text", text->seconds * 1e3);
        if (doc) std::printf("  %-38s %8.2f ms\n", "view with JSON document + dump", doc->seconds * 1e3);
        auto timed = get("BM_View_TimeAxis");
        auto timed_text = get("BM_View_TimeAxisWithJsonText");
        auto stats = get("BM_Stats_Window");
        if (scan && timed) {
            std::printf("  %-38s %8.2f x plain scan   (goal <= 2)\n", "view on the time axis",
                        timed->seconds / scan->seconds);
        }
        if (timed_text) std::printf("  %-38s %8.2f ms\n", "  same, with JSON text", timed_text->seconds * 1e3);
        if (scan && stats) {
            std::printf("  %-38s %8.2f x plain scan   (goal <= 2)\n", "window statistics 8 x 1048576",
                        stats->seconds / scan->seconds);
        }
        if (auto csv = get("BM_Csv_Build/iterations:3")) {
            std::printf("  %-38s %8.3f s   (goal < 2)\n", "CSV text of 8 x 1048576", csv->seconds);
        }
        if (auto csv = get("BM_Csv_BuildWithTime/iterations:3")) {
            std::printf("  %-38s %8.3f s\n", "  same, with the time column", csv->seconds);
        }
    }

private:
    struct Figure {
        double seconds = 0;
        double bytes_per_second = 0;
        double values_per_second = 0;
    };

    static double unit_per_second(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1e9;
            case benchmark::kMicrosecond: return 1e6;
            case benchmark::kMillisecond: return 1e3;
            default: return 1;
        }
    }

    const Figure* get(const std::string& name) const {
        auto it = figures_.find(name);
        return it == figures_.end() ? nullptr : &it->second;
    }

    void ratio(const char* label, const char* bench, const char* base, double goal) const {
        auto a = get(bench), b = get(base);
        if (!a || !b || b->bytes_per_second <= 0) return;
        std::printf("  %-38s %8.1f %% of memcpy", label, 100.0 * a->bytes_per_second / b->bytes_per_second);
        if (goal > 0) std::printf("   (goal >= %.0f %%)", goal * 100);
        std::printf("\n");
    }

    std::map<std::string, Figure> figures_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table();
    benchmark::Shutdown();
    return 0;
}
