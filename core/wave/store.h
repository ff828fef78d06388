// WaveStore: every waveform sample received since start-up or the last clear,
// one ring per channel, the channels' display settings and statistics, the
// parser, and the counters by which the interface knows when to fetch again.
//
// Bounds, whatever a device sends: at most kChannelLimit channels (values at
// later positions and keys beyond them are ignored and counted, see
// `ignored_values`), and at most kSampleBudget samples held in all rings
// together: while more than kSampleBudget / kRingLimit channels exist, each
// ring keeps the largest power of two of samples that fits its share.
//
// Every stored frame also has its arrival time (Timeline): the times of the
// samples the rings hold, dropped with them, so views, cursors, statistics
// and the CSV file can speak in seconds since the first sample as well.
//
// Threads: one mutex guards everything. The session's reader thread calls
// `ingest` and `reset_for_connection`; the command thread and blocking-pool
// workers call the rest. No method waits for anything while holding the lock,
// and an exception inside a holder leaves the store usable (RAII locks).
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/common/json.h"
#include "core/common/result.h"
#include "core/wave/channel.h"
#include "core/wave/csv.h"
#include "core/wave/parser.h"
#include "core/wave/timeline.h"
#include "core/wave/view.h"
#include "core/wave/window_stats.h"

namespace tidewire::wave {

// The display settings a user may change on one channel.
struct ChannelSettings {
    std::string name;  // empty gives the default "CH<n>"
    std::string color;  // "#" and six hexadecimal digits
    bool visible = true;
    double gain = 1;    // finite and not zero
    double offset = 0;  // finite
};

// How a window's start and end are given: sample indices, or seconds since
// the first sample stored after a clear.
enum class Axis { Samples, Time };

// "samples" or "time".
std::optional<Axis> axis_from_text(std::string_view text);

// Most channels a store creates; a chart cannot show more in any useful way.
inline constexpr std::size_t kChannelLimit = 256;
// Most samples held in all rings together (256 MiB of 32-bit samples): 64
// channels of the full kRingLimit, or 256 channels of 262144 samples.
inline constexpr std::size_t kSampleBudget = 64 * kRingLimit;

class WaveStore : private FrameSink {
public:
    explicit WaveStore(std::size_t ring_limit = kRingLimit, std::size_t sample_budget = kSampleBudget);
    WaveStore(const WaveStore&) = delete;
    WaveStore& operator=(const WaveStore&) = delete;
    ~WaveStore() override = default;

    // Feeds one received chunk to the parser and stores the frames it yields.
    // True when anything the interface shows changed (frames stored or a
    // protocol detected).
    bool ingest(std::span<const std::uint8_t> bytes);
    // The same with the chunk's arrival time (monotonic clock nanoseconds).
    bool ingest(std::span<const std::uint8_t> bytes, std::uint64_t arrival_ns);

    // A connection opened: parsing starts afresh; channels and samples stay.
    void reset_for_connection();

    // wave_summary: {"generation", "revision", "protocol", "detected", "paused",
    // "channels", "ignoredValues", "time"}. ignoredValues counts the values
    // dropped since the last clear because their channel would lie beyond
    // kChannelLimit; time is {"first", "last"}, the seconds of the oldest and
    // newest sample held (null without samples).
    Json summary() const;

    // wave_health: {"framesPerSecond" (frames the parser cut over the last
    // second up to `now_ns`, stored or not, one decimal), "frames" (cut and
    // handed on since the last clear, stored or not), "droppedFrames" (given up since the last clear, see
    // WaveParser::take_dropped)}.
    Json health() const;
    Json health(std::uint64_t now_ns) const;

    // wave_pause: always counts as a change.
    void set_paused(bool paused);

    // wave_clear: no channels, sample counter 0, parser fresh with the same mode.
    void clear();

    // wave_channel. Fails with error.wave.channel (detail: the index).
    Status set_channel(std::uint64_t index, const ChannelSettings& settings);

    // wave_protocol. Fails with error.wave.protocol (detail: the given text).
    Status set_protocol(std::string_view mode);

    // wave_view. Fails with error.wave.viewport (empty detail) for a bad window.
    Result<WaveView> view(double start, double end, std::uint32_t width, std::uint32_t request,
                          const ViewOptions& options = {}) const;
    // On the time axis start and end are seconds; the window then holds the
    // samples that arrived within it (at least the two around it, so that a
    // line crosses a silence), and the view carries the times of its points.
    Result<WaveView> view(double start, double end, std::uint32_t width, std::uint32_t request, Axis axis) const;

    // wave_stats: statistics of every channel over the samples in the window
    // (start <= index <= end, or arrival time within it on the time axis):
    // {"generation", "revision", "first", "last", "channels": [...]}, first and
    // last the sample indices covered (null when none). Fails with
    // error.wave.viewport (empty detail) when start or end is not finite or
    // start > end.
    Result<Json> stats(double start, double end, Axis axis) const;

    // wave_cursor. Fails with error.wave.viewport (detail: the number) when
    // `sample` is not finite or is negative.
    Result<Json> cursor(double sample) const;
    // The cursor with its place on both axes: {"sample", "time", "values"}.
    // At `time` (seconds) it reads the sample that arrived nearest to it;
    // otherwise at `sample`. Fails like cursor() for a bad sample or time.
    Result<Json> cursor_with_time(std::optional<double> sample, std::optional<double> time) const;

    // Copy of every channel for the CSV export.
    WaveSnapshot snapshot() const;
    // The same with the arrival times of the rows, taken at the same moment.
    WaveSnapshot snapshot(TimeColumn& times) const;

    std::uint32_t generation() const;
    std::uint32_t revision() const;
    std::uint64_t sample_count() const;
    std::size_t channel_count() const;
    std::uint64_t ignored_values() const;
    // Bytes of sample storage held by all rings.
    std::size_t sample_bytes() const;
    // Bytes of arrival-time storage.
    std::size_t time_bytes() const;
    std::uint64_t dropped_frames() const;

    // Runs `reader` with the channels and the timeline under the lock, for
    // readings kept in their own files (trigger search, time anchors). It
    // must not call back into the store.
    template <typename F>
    auto read(F&& reader) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reader(std::span<const WaveChannel>(channels_), timeline_);
    }

private:
    // The parser's frames, applied as they are cut (the lock is held by ingest).
    void frame(std::span<const double> values) override;
    void keyed_frame(std::span<const std::string> keys, std::span<const double> values) override;
    void justfloat_frames(const std::uint8_t* data, std::size_t count, std::size_t channels) override;

    void store_values(std::span<const double> values);
    WaveSnapshot snapshot_locked() const;
    Json summary_locked() const;
    WaveChannel& append_channel(std::string name, std::optional<std::string> key);
    // The limit of every ring for `channels` channels.
    std::size_t ring_limit_for(std::size_t channels) const;

    mutable std::mutex mutex_;
    std::size_t ring_limit_;
    std::size_t sample_budget_;
    WaveParser parser_{Protocol::Auto};
    std::vector<WaveChannel> channels_;
    std::unordered_map<std::string, std::size_t> key_index_;
    std::uint64_t sample_counter_ = 0;
    std::uint32_t generation_ = 0;
    std::uint32_t revision_ = 0;
    bool paused_ = false;
    std::uint64_t ignored_values_ = 0;
    Timeline timeline_;
    FrameRate frame_rate_;
    std::uint64_t arrival_ns_ = 0;   // of the chunk being ingested
    std::uint64_t frames_seen_ = 0;  // frames cut by the parser, stored or not
    std::uint64_t dropped_frames_ = 0;
    // Scratch space reused by every frame.
    std::vector<double> layout_;
    std::vector<const std::string*> new_keys_;
    std::vector<float*> run_slots_;
    std::vector<double> run_sum_, run_min_, run_max_;
};

// Summary record of one channel, keys in wire order.
Json channel_summary(const WaveChannel& channel);

}  // namespace tidewire::wave
