// Framer throughput per rule on 64 KiB chunks, next to memcpy of the same
// chunks in the same run. Goals: the "timeout" rule at least half of memcpy,
// the byte rules at least 500 MB/s.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/session/framer.h"

using namespace tidewire::session;

namespace {

constexpr std::size_t kChunk = 65536;
constexpr std::size_t kChunks = 16;  // 1 MiB of traffic, fed chunk by chunk

using Bytes = std::vector<std::uint8_t>;

// Payload bytes that never equal the rules' marker bytes (0x0D, 0x0A, 0xAA).
std::uint8_t payload_byte(std::mt19937& rng) {
    for (;;) {
        auto b = static_cast<std::uint8_t>(rng());
        if (b != 0x0D && b != 0x0A && b != 0xAA) return b;
    }
}

// Traffic made of frames of `frame_len` bytes in the shape each rule expects.
Bytes traffic(const FrameRule& rule, std::size_t frame_len) {
    std::mt19937 rng(7);
    Bytes out;
    out.reserve(kChunk * kChunks);
    while (out.size() < kChunk * kChunks) {
        Bytes frame(frame_len);
        for (auto& b : frame) b = payload_byte(rng);
        if (rule.kind == FrameRule::Kind::Delimiter) {
            if (!rule.head.empty()) std::copy(rule.head.begin(), rule.head.end(), frame.begin());
            if (!rule.tail.empty()) std::copy(rule.tail.begin(), rule.tail.end(), frame.end() - rule.tail.size());
        } else if (rule.kind == FrameRule::Kind::Length) {
            frame[rule.offset] = static_cast<std::uint8_t>(frame_len >> 8);
            frame[rule.offset + 1] = static_cast<std::uint8_t>(frame_len);
        }
        out.insert(out.end(), frame.begin(), frame.end());
    }
    out.resize(kChunk * kChunks);
    return out;
}

void run_framer(benchmark::State& state, const FrameRule& rule) {
    const auto frame_len = static_cast<std::size_t>(state.range(0));
    const Bytes data = traffic(rule, frame_len);
    std::atomic<std::uint64_t> ids{0};
    Framer framer(ids);
    framer.set_rule(rule, std::chrono::milliseconds(100));
    const auto now = Framer::Clock::now();
    std::size_t items = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kChunks; ++i) {
            auto out = framer.feed(std::span(data).subspan(i * kChunk, kChunk), now);
            items += out.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["items/chunk"] =
        static_cast<double>(items) / static_cast<double>(state.iterations() * kChunks);
}

Bytes chunk_copy(const Bytes& data, std::size_t i) {
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(i * kChunk),
                 data.begin() + static_cast<std::ptrdiff_t>((i + 1) * kChunk));
}

// The baseline: each chunk copied into a vector of its own, as the reader does.
void BM_Memcpy(benchmark::State& state) {
    const Bytes data = traffic(FrameRule::timeout(), 64);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kChunks; ++i) {
            Bytes copy = chunk_copy(data, i);
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The reader's copy plus the "timeout" rule, which hands the chunk on as it is.
void BM_Timeout(benchmark::State& state) {
    const Bytes data = traffic(FrameRule::timeout(), 64);
    std::atomic<std::uint64_t> ids{0};
    Framer framer(ids);
    const auto now = Framer::Clock::now();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kChunks; ++i) {
            auto out = framer.feed(chunk_copy(data, i), now);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The "timeout" rule fed from a shared buffer: one copy inside the framer.
void BM_TimeoutFromBuffer(benchmark::State& s) { run_framer(s, FrameRule::timeout()); }
void BM_Fixed(benchmark::State& s) { run_framer(s, FrameRule::fixed(static_cast<std::uint32_t>(s.range(0)))); }
void BM_Tail(benchmark::State& s) { run_framer(s, FrameRule::delimiter({}, {0x0D, 0x0A})); }
void BM_HeadAndTail(benchmark::State& s) { run_framer(s, FrameRule::delimiter({0xAA, 0x55}, {0x0D, 0x0A})); }
void BM_Head(benchmark::State& s) { run_framer(s, FrameRule::delimiter({0xAA}, {})); }
void BM_LengthField(benchmark::State& s) { run_framer(s, FrameRule::length_field(2, 2, true, 0)); }

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Timeout);
BENCHMARK(BM_TimeoutFromBuffer)->Arg(64);
BENCHMARK(BM_Fixed)->Arg(16)->Arg(64)->Arg(1024);
BENCHMARK(BM_Tail)->Arg(16)->Arg(64)->Arg(1024);
BENCHMARK(BM_HeadAndTail)->Arg(64)->Arg(1024);
BENCHMARK(BM_Head)->Arg(64)->Arg(1024);
BENCHMARK(BM_LengthField)->Arg(16)->Arg(64)->Arg(1024);
