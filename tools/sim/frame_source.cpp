/*
 * Produces consecutive frames by passing each frame number through the signal bank and then the
 * encoder. When the bank reports a period, encoded bodies are kept back to back in one string and
 * copied into later frames; heads are still encoded each time, because the sequence number
 * changes.
 */
#include "tools/sim/frame_source.h"

namespace tidewire::sim {

namespace {

constexpr std::size_t kMaxCacheBytes = 16 * 1024 * 1024;

SignalSettings signal_settings(const SimOptions& o) {
    SignalSettings s;
    s.shapes = o.shapes;
    s.channels = o.channels;
    s.frequency = o.frequency;
    s.amplitude = o.amplitude;
    // Paced streams follow real time; an unpaced stream uses a nominal 1 kHz clock
    // so its waveforms still look like the chosen frequency.
    s.sample_rate = o.rate > 0 ? o.rate : 1000;
    return s;
}

}  // namespace

std::vector<std::string> channel_keys(const SignalBank& bank) {
    std::vector<std::string> keys;
    for (unsigned ch = 0; ch < bank.channels(); ++ch)
        keys.push_back(std::string(shape_name(bank.shape_of(ch))) + std::to_string(ch + 1));
    return keys;
}

// bank_ is declared before encoder_ and so is built first, which channel_keys relies on when it
// reads the bank.
FrameSource::FrameSource(const SimOptions& options)
    : bank_(signal_settings(options)),
      encoder_(options.format, channel_keys(bank_), options.sequence) {}

std::uint64_t FrameSource::append(std::uint64_t frames, std::size_t max_bytes, std::string& out) {
    if (!streams()) return 0;
    const std::uint64_t period = bank_.period();
    if (period > 0 && body_ends_.empty()) {
        for (std::uint64_t i = 0; i < period && bodies_.size() < kMaxCacheBytes; ++i) {
            bank_.sample(i, row_);
            encoder_.append_body(row_, bodies_);
            body_ends_.push_back(bodies_.size());
        }
        if (body_ends_.size() < period) {  // too big to keep: compute every row
            bodies_ = {};
            body_ends_ = {};
        }
    }
    std::uint64_t done = 0;
    // max_bytes is compared with the whole of out, including bytes that were there before the
    // call. The first frame ignores it, so a full buffer cannot stall the stream.
    while (done < frames && (done == 0 || out.size() < max_bytes)) {
        encoder_.append_head(next_, out);
        if (!body_ends_.empty()) {
            const std::size_t i = next_ % period;
            // Body i starts where body i - 1 ends: with ends 10 and 22, body 1 is the 12 bytes
            // from offset 10.
            const std::size_t begin = i ? body_ends_[i - 1] : 0;
            out.append(bodies_, begin, body_ends_[i] - begin);
        } else {
            bank_.sample(next_, row_);
            encoder_.append_body(row_, out);
        }
        ++next_;
        ++done;
    }
    return done;
}

}  // namespace tidewire::sim
