// Feeds arbitrary bytes through the waveform parser and store in every
// protocol mode, in arbitrary chunks, then reads everything back.
// Byte 0: mode (low 2 bits), connection reset (bit 2), pause (bit 3).
// Byte 1: chunk size. The rest is the received stream.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/wave/csv.h"
#include "core/wave/parser.h"
#include "core/wave/store.h"

using namespace tidewire::wave;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr Protocol kModes[] = {Protocol::Auto, Protocol::FireWater, Protocol::Json, Protocol::JustFloat};
    const Protocol mode = kModes[data[0] & 3];
    const bool reset = data[0] & 4;
    const bool pause_midway = data[0] & 8;
    const std::size_t chunk = 1 + data[1] % 97;
    std::span<const std::uint8_t> stream(data + 2, size - 2);

    WaveParser parser(mode);
    WaveStore store(64);  // a small ring so that eviction is reached
    if (mode != Protocol::Auto && !store.set_protocol(protocol_text(mode)).ok()) std::abort();
    if (reset) {
        parser.reset_for_connection();
        store.reset_for_connection();
    }
    std::vector<WaveFrame> frames;
    for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
        auto piece = stream.subspan(pos, std::min(chunk, stream.size() - pos));
        frames.clear();
        parser.feed(piece, frames);
        for (const WaveFrame& f : frames) {
            for (double v : f.values) {
                if (std::isnan(v)) std::abort();
            }
            if (f.keys && f.keys->size() != f.values.size()) std::abort();
        }
        if (pause_midway && pos >= stream.size() / 2) store.set_paused(true);
        store.ingest(piece);
    }
    if (parser.parse_buffer_size() > kJustFloatBufferLimit + chunk) std::abort();
    if (parser.detect_buffer_size() > kDetectBufferLimit + chunk) std::abort();

    (void)store.summary().dump();
    const double end = static_cast<double>(store.sample_count());
    auto view = store.view(0, end, 7, 1);
    if (!view.ok()) std::abort();
    (void)view_to_json(view.value()).dump();
    if (!store.cursor(end / 2).ok()) std::abort();
    (void)build_csv(store.snapshot());
    return 0;
}
