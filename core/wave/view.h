// Read-only views of the channels for drawing: a window of sample indices
// reduced to a few points per pixel column (keeping every bucket's first,
// minimum, maximum and last sample, and passing gaps through), and the
// displayed value of every channel at one sample.
//
// An answer stays bounded whatever is asked: a trace is reduced for at most
// kViewColumnLimit columns (wider requests as if that were the width), all
// traces together for at most kViewBucketBudget, there are at most about twice
// as many buckets as columns, and a bucket gives at most 8 points (4 without gaps).
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/common/json.h"
#include "core/wave/channel.h"

namespace tidewire::wave {

inline constexpr std::uint32_t kMaxViewWidth = 32768;
// Most buckets per trace: more than the pixel columns of any screen with the
// interface's overscan of one span on each side.
inline constexpr std::uint32_t kViewColumnLimit = 8192;
// Most buckets of all traces together: 8 traces at full width, fewer columns
// each when more channels are shown (64 channels get 1024 each, 256 get 256).
inline constexpr std::size_t kViewBucketBudget = 8 * std::size_t{kViewColumnLimit};

// The bucket count each trace is reduced to for a requested width when
// `traces` channels are shown: the width, at most kViewColumnLimit and at
// most kViewBucketBudget / traces, at least 1.
std::uint32_t view_columns(std::uint32_t width, std::size_t traces);

struct ViewPoint {
    std::uint64_t x;          // sample index
    std::optional<double> y;  // displayed value; empty for a gap

    bool operator==(const ViewPoint&) const = default;
};

struct Trace {
    std::size_t channel;  // index in the store, also when earlier channels are hidden
    std::vector<ViewPoint> points;
};

// Arrival of one sample: seconds since the first sample stored after a clear.
struct SampleTime {
    std::uint64_t x;
    double seconds;

    bool operator==(const SampleTime&) const = default;
};

struct WaveView {
    std::uint32_t generation = 0;
    std::uint32_t revision = 0;
    std::uint32_t request = 0;
    std::vector<Trace> traces;
    std::optional<double> min;  // smallest finite displayed value in the window
    std::optional<double> max;
    // Asked for on the time axis: the time of every sample that is a point of
    // some trace, in increasing x (a sample whose time is no longer held has none).
    std::optional<std::vector<SampleTime>> times;
    std::optional<Json> summary;  // the store's summary read with the view, when asked for
};

// How a caller wants a view read.
struct ViewOptions {
    // start and end count from the newest sample held (the largest end - 1 of
    // all channels), so a window that follows the data needs no earlier
    // summary. Such a view is reduced by compute_aligned_view.
    bool latest = false;
    // The answer carries the store's summary of the same moment.
    bool summary = false;
};

// Extremes and gaps of one bucket of samples: the earliest smallest and the
// latest largest displayed value, and the first and last invalid sample;
// positions count from the bucket's first sample.
struct BucketScan {
    double min_y = std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
    std::size_t min_j = 0;
    std::size_t max_j = 0;
    bool gap = false;
    std::size_t first_gap = 0;  // when gap
    std::size_t last_gap = 0;
};

// The scans of one channel's whole buckets k, k + 1, ... (bucket k holds the
// samples k * step to (k + 1) * step - 1), kept from one view to the next. A
// held sample never changes, so a scan stays true while its samples are held
// and the channel's scaling is the same.
struct ChannelBuckets {
    std::size_t step = 0;
    double gain = 1;
    double offset = 0;
    std::uint64_t first = 0;  // bucket number of scans.front()
    std::deque<BucketScan> scans;

    // Bit for bit: an offset of -0 gives other zeros than +0.
    bool same_scaling(double g, double o) const {
        return std::memcmp(&gain, &g, sizeof g) == 0 && std::memcmp(&offset, &o, sizeof o) == 0;
    }
    void reset(std::size_t s, double g, double o) {
        step = s;
        gain = g;
        offset = o;
        first = 0;
        scans.clear();
    }
    bool holds(std::uint64_t k) const { return k >= first && k - first < scans.size(); }
    // Keeps the scan of bucket k; a bucket that does not follow the kept ones starts afresh.
    void remember(std::uint64_t k, const BucketScan& s) {
        if (scans.empty() || k != first + scans.size()) {
            scans.clear();
            first = k;
        }
        scans.push_back(s);
    }
};

// The bucket scans of every channel, for one generation of the store.
struct ViewMemo {
    std::uint32_t generation = 0;
    std::vector<ChannelBuckets> channels;
};

// The distinct x of all the view's points, in increasing order.
std::vector<std::uint64_t> point_samples(const WaveView& view);

// start and end finite, start <= end, width 1..32768 (wider than
// kViewColumnLimit is accepted and reduced as view_columns says).
bool valid_view_window(double start, double end, std::uint32_t width);

// The traces, min and max of the window for every visible channel. The
// window must be valid.
WaveView compute_view(std::span<const WaveChannel> channels, double start, double end, std::uint32_t width);

// The same reduction with buckets aligned to multiples of the step (bucket k
// holds samples k * step to (k + 1) * step - 1, cut by the window at its
// ends), so that a window that moves keeps the buckets it shares with the last
// one: the picture of data already shown does not change as the window
// follows new samples, and the whole buckets scanned by the last call are
// taken from `memo` instead of being read again (the cost is that of the new
// samples and the two cut buckets). `generation` is the store's; a memo of
// another generation is dropped. The result equals that of a fresh memo.
WaveView compute_aligned_view(std::span<const WaveChannel> channels, double start, double end, std::uint32_t width,
                              std::uint32_t generation, ViewMemo& memo);

// {"generation", "revision", "request", "traces": [{"channel", "points": [[x, y]]}], "min", "max"},
// then "times": [[x, seconds]] when the view carries times, and "summary"
// last when it carries one.
Json view_to_json(const WaveView& view);

// The same answer as compact JSON text: byte for byte view_to_json(view).dump().
std::string view_json_text(const WaveView& view);

// Displayed value of every channel at `sample` (rounded half away from zero),
// null where a channel holds no finite value there. `sample` must be finite
// and not negative.
Json cursor_values(std::span<const WaveChannel> channels, double sample);

}  // namespace tidewire::wave
