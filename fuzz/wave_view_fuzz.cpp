// Builds channels from arbitrary floats and settings, then checks the view
// reduction, the cursor and the CSV text against their invariants.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/wave/csv.h"
#include "core/wave/view.h"

using namespace tidewire::wave;

namespace {

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    // Copies through memcpy because p may be misaligned for T. A remainder too short for T is
    // dropped: with 3 bytes left, a float reads as 0 and so does every later value.
    template <class T>
    T take() {
        T v{};
        if (n >= sizeof(T)) {
            std::memcpy(&v, p, sizeof(T));
            p += sizeof(T);
            n -= sizeof(T);
        } else {
            n = 0;
        }
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::size_t count = 1 + in.take<std::uint8_t>() % 4;
    std::vector<WaveChannel> channels(count);
    for (std::size_t c = 0; c < count; ++c) {
        WaveChannel& ch = channels[c];
        ch.samples = SampleRing(16 + c);
        // Equal base and end make an empty channel that starts at an arbitrary index from 0 to
        // 255; the pushes follow from there.
        ch.base = ch.end = in.take<std::uint8_t>();
        ch.visible = in.take<std::uint8_t>() % 4 != 0;
        ch.gain = in.take<double>();
        ch.offset = in.take<double>();
        // Gain and offset are kept finite and the gain nonzero, while the samples stay arbitrary
        // and may be NaN or infinite.
        if (!std::isfinite(ch.gain) || ch.gain == 0) ch.gain = 1;
        if (!std::isfinite(ch.offset)) ch.offset = 0;
        const std::size_t samples = in.take<std::uint8_t>() % 40;
        for (std::size_t i = 0; i < samples; ++i) ch.push(in.take<float>());
    }
    // Start runs from -8192 to 8191.75 and span from 0 to 8191.875, so the window can begin below
    // index 0, be empty or miss the samples entirely.
    const double start = in.take<std::int16_t>() / 4.0;
    const double span = in.take<std::uint16_t>() / 8.0;
    const std::uint32_t width = 1 + in.take<std::uint16_t>() % 64;

    WaveView view = compute_view(channels, start, start + span, width);
    for (const Trace& t : view.traces) {
        if (!channels[t.channel].visible) std::abort();
        for (std::size_t i = 0; i < t.points.size(); ++i) {
            const ViewPoint& p = t.points[i];
            // Within a trace x must strictly increase, so two points may not share a position.
            if (i > 0 && t.points[i - 1].x >= p.x) std::abort();
            if (p.x < channels[t.channel].base || p.x >= channels[t.channel].end) std::abort();
            // A point without y is accepted; a present one must be finite and lie within the
            // view's reported min and max.
            if (p.y && (!std::isfinite(*p.y) || (view.min && *p.y < *view.min) || (view.max && *p.y > *view.max))) {
                std::abort();
            }
        }
    }
    (void)view_to_json(view).dump();
    // Start can be negative, hence fabs. The cursor must answer for hidden channels too, one entry
    // each.
    tidewire::Json cursor = cursor_values(channels, std::fabs(start));
    if (cursor.size() != channels.size()) std::abort();

    WaveSnapshot snap;
    // The name holds a comma and a double quote, the characters that CSV text has to escape.
    for (const WaveChannel& ch : channels) snap.push_back({"c,\"", ch.gain, ch.offset, ch.base, ch.end, ch.samples.copy()});
    (void)build_csv(snap);
    return 0;
}
