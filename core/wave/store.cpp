/*
 * Turns received bytes into per-channel sample rings and answers queries about them. ingest()
 * feeds the parser, which calls back into frame(), keyed_frame() or justfloat_frames(); these
 * append one value or gap per channel for each sample instant, together with its arrival time.
 * sample_counter_ numbers the instants and is the axis that views, statistics and cursors share.
 * One mutex guards the whole state: public calls take it, while the frame callbacks and the
 * *_locked helpers run with it already held and must not take it again.
 */
#include "core/wave/store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/wave/number_format.h"

namespace tidewire::wave {

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Accepts exactly "#" and six hex digits. The size test comes first, so the indexing that follows
// stays in range even for an empty string.
bool valid_color(const std::string& color) {
    if (color.size() != 7 || color[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i) {
        if (!is_hex_digit(color[i])) return false;
    }
    return true;
}

// Sample bounds are whole and never negative; sent as integers.
Json index_json(double v) {
    // Casting NaN or an infinity to an integer is undefined, so those become null before the cast.
    if (!std::isfinite(v)) return nullptr;
    return Json(static_cast<std::uint64_t>(v));
}

// Spells out the non-finite values itself, so plain_decimal() gets finite input here.
std::string number_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return plain_decimal(v);
}

// Writes `m` JustFloat frames (`stride` bytes apart, `n` floats each) to the
// channels' ring slots and folds them into the running sums and extremes,
// in frame order per channel as push() does. N > 0 fixes the channel count at
// compile time (the common small counts); N = 0 takes any count.
template <std::size_t N>
void store_rows(const std::uint8_t* data, std::size_t m, std::size_t stride, std::size_t n, float* const* slots,
                double* __restrict sum, double* __restrict lo, double* __restrict hi) {
    if constexpr (N > 0) {
        // Statistics frame by frame, two channels per vector: every channel's
        // chain stays in its own lane (a padding lane for odd counts).
        using F64x2 = double __attribute__((vector_size(16)));
        // Two channels per vector, rounded up: N = 3 gives P = 2, four lanes of which the last is
        // padding.
        constexpr std::size_t P = (N + 1) / 2;
        F64x2 s[P], l[P], h[P];
        for (std::size_t q = 0; q < P; ++q) {
            // For an odd N the padding lane repeats the last channel instead of reading past the
            // arrays: with N = 3 and q = 1, b is min(3, 2) = 2.
            const std::size_t b = std::min(2 * q + 1, N - 1);
            s[q] = F64x2{sum[2 * q], sum[b]};
            l[q] = F64x2{lo[2 * q], lo[b]};
            h[q] = F64x2{hi[2 * q], hi[b]};
        }
        for (std::size_t f = 0; f < m; ++f) {
            // Zero-filled because only N floats are copied; the four bytes after them are the
            // frame's tail and must not enter a lane. What the padding lane gathers from the zero
            // is never written back.
            float v[2 * P] = {};
            std::memcpy(v, data + f * stride, 4 * N);
#pragma GCC unroll 4
            for (std::size_t q = 0; q < P; ++q) {
                const F64x2 y = {static_cast<double>(v[2 * q]), static_cast<double>(v[2 * q + 1])};
                s[q] += y;
                l[q] = y < l[q] ? y : l[q];
                h[q] = y > h[q] ? y : h[q];
            }
        }
        // Unpacks the lanes: channel 3 sits in vector 1, lane 1. Stopping at N leaves the padding
        // lane out.
        for (std::size_t k = 0; k < N; ++k) {
            sum[k] = s[k / 2][k % 2];
            lo[k] = l[k / 2][k % 2];
            hi[k] = h[k / 2][k % 2];
        }
        // Samples channel by channel: one ring written at a time.
        for (std::size_t k = 0; k < N; ++k) {
            float* __restrict out = slots[k];
            const std::uint8_t* p = data + 4 * k;
            // Copied with memcpy because the payload has no guaranteed float alignment. Reads step
            // by a whole frame, writes by one sample.
            for (std::size_t f = 0; f < m; ++f) std::memcpy(out + f, p + f * stride, sizeof(float));
        }
    } else {
        // The same folding for a channel count known only at run time; here samples and statistics
        // are written in one pass.
        for (std::size_t f = 0; f < m; ++f) {
            const std::uint8_t* p = data + f * stride;
            for (std::size_t k = 0; k < n; ++k) {
                float v;
                std::memcpy(&v, p + 4 * k, sizeof v);
                slots[k][f] = v;
                const double y = static_cast<double>(v);
                sum[k] += y;
                lo[k] = y < lo[k] ? y : lo[k];
                hi[k] = y > hi[k] ? y : hi[k];
            }
        }
    }
}

// Seconds rounded to microseconds: what a clock reading is worth on the wire.
double micro_seconds(double seconds) { return std::round(seconds * 1e6) / 1e6; }

// A missing time becomes null, so a client can tell it from a time of zero.
Json seconds_or_null(const std::optional<double>& seconds) {
    return seconds ? Json(micro_seconds(*seconds)) : Json(nullptr);
}

}  // namespace

// The match is exact and case-sensitive; the caller has to handle other text, which gives nullopt.
std::optional<Axis> axis_from_text(std::string_view text) {
    if (text == "samples") return Axis::Samples;
    if (text == "time") return Axis::Time;
    return std::nullopt;
}

// The sum, count and extremes are running figures: samples that a ring has since replaced are not
// taken out again, so the mean can cover more than the ring still holds. Gain and offset are
// reported beside them, not applied here.
Json channel_summary(const WaveChannel& ch) {
    Json out = Json::object();
    if (ch.protocol_key) out["protocolKey"] = *ch.protocol_key;
    out["name"] = ch.name;
    out["color"] = ch.color;
    out["visible"] = ch.visible;
    out["gain"] = finite_or_null(ch.gain);
    out["offset"] = finite_or_null(ch.offset);
    out["base"] = index_json(ch.base);
    out["end"] = index_json(ch.end);
    out["min"] = finite_or_null(ch.min);
    out["max"] = finite_or_null(ch.max);
    out["mean"] = ch.count > 0 ? finite_or_null(ch.sum / static_cast<double>(ch.count)) : Json(nullptr);
    // newest() indexes size - 1, which would wrap around on an empty ring, hence the test.
    out["last"] = ch.samples.empty() ? Json(nullptr) : finite_or_null(static_cast<double>(ch.samples.newest()));
    return out;
}

// Both limits are raised to at least 1, so a ring can hold a sample whatever is passed in.
WaveStore::WaveStore(std::size_t ring_limit, std::size_t sample_budget)
    : ring_limit_(std::max<std::size_t>(ring_limit, 1)), sample_budget_(std::max<std::size_t>(sample_budget, 1)) {}

// Splits the sample budget evenly and rounds the share down to a power of two, at least 1. With a
// budget of 4,000,000 and 8 channels the share is 500,000; doubling stops at 262,144, the first
// value above 250,000. A share that reaches ring_limit_ returns that limit unrounded.
std::size_t WaveStore::ring_limit_for(std::size_t channels) const {
    const std::size_t share = sample_budget_ / std::max<std::size_t>(channels, 1);
    if (share >= ring_limit_) return ring_limit_;
    // Powers of two, so that the rings are cut down only a few times while
    // channels keep appearing.
    std::size_t limit = 1;
    while (limit <= share / 2) limit *= 2;
    return limit;
}

// The clock is read before the lock is taken, so waiting for the mutex does not delay the recorded
// arrival.
bool WaveStore::ingest(std::span<const std::uint8_t> bytes) { return ingest(bytes, monotonic_ns()); }

// Answers whether a client has something new to fetch: stored samples, a change in protocol
// detection, or dropped frames. Frames that arrive while paused raise frames_seen_ but not
// revision_, so by themselves they give false.
bool WaveStore::ingest(std::span<const std::uint8_t> bytes, std::uint64_t arrival_ns) {
    Lock lock(mutex_);
    const bool was_detected = parser_.detected().has_value();
    const std::uint32_t before = revision_;
    const std::uint64_t seen_before = frames_seen_;
    // The frame callbacks carry no time, so it is left here for them before the parser runs. All
    // frames of one chunk therefore share one arrival time.
    arrival_ns_ = arrival_ns;
    // The cast selects the parser's FrameSink overload. The callbacks run inside this call, under
    // the lock taken above.
    parser_.feed(bytes, static_cast<FrameSink&>(*this));
    frame_rate_.record(arrival_ns, frames_seen_ - seen_before);
    const std::uint64_t dropped = parser_.take_dropped();
    dropped_frames_ += dropped;
    return revision_ != before || parser_.detected().has_value() != was_detected || dropped > 0;
}

// Adds a channel in the next free slot and first shrinks the existing rings if the budget now has
// to be shared further. The returned reference, like earlier references into channels_, is
// invalidated when a later append reallocates the vector.
WaveChannel& WaveStore::append_channel(std::string name, std::optional<std::string> key) {
    const std::size_t index = channels_.size();
    const std::size_t limit = ring_limit_for(index + 1);
    if (index > 0 && limit < channels_.front().samples.limit()) {
        // set_limit() answers how many of the oldest samples went. Moving base by that number
        // keeps it the index of the oldest sample still held.
        for (WaveChannel& ch : channels_) ch.base += static_cast<double>(ch.samples.set_limit(limit));
    }
    // The times follow the first channel's ring, the one that holds the most.
    if (index == 0 || limit < timeline_.limit()) timeline_.set_limit(limit);
    // A new channel starts at the current instant and is not filled up with gaps for the past:
    // created after 100 samples, it has base = end = 100.
    WaveChannel ch{.name = std::move(name),
                   .color = default_channel_color(index),
                   .protocol_key = std::move(key),
                   .base = static_cast<double>(sample_counter_),
                   .end = static_cast<double>(sample_counter_),
                   .samples = SampleRing(limit)};
    channels_.push_back(std::move(ch));
    return channels_.back();
}

// Frames are counted before the pause check, so the frame rate goes on while storage is paused.
// Clearing new_keys_ makes store_values() give default names to new channels.
void WaveStore::frame(std::span<const double> values) {
    ++frames_seen_;
    if (paused_ || values.empty()) return;
    new_keys_.clear();
    store_values(values);
}

// Rearranges the values by key into slot order, then stores them like an ordinary frame. With
// channels a and b known, a frame {b: 5, c: 7} becomes [NaN, 5, 7] and c gets the third slot.
void WaveStore::keyed_frame(std::span<const std::string> keys, std::span<const double> values) {
    ++frames_seen_;
    if (paused_ || values.empty()) return;
    const std::size_t existing = channels_.size();
    // Keys added by this frame, in slot order from `existing`.
    new_keys_.clear();
    // Starts with a gap in every known slot, so a channel whose key is missing from this frame
    // still advances by one sample.
    layout_.assign(existing, kNaN);
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        const std::string& key = keys[i];
        std::size_t slot;
        if (auto it = key_index_.find(key); it != key_index_.end()) {
            slot = it->second;
        } else if (existing + new_keys_.size() >= kChannelLimit) {
            ++ignored_values_;  // no channel left for a new key
            continue;
        } else {
            slot = existing + new_keys_.size();
            // Registered before the channel exists; store_values() creates it at this same slot
            // because layout_ now reaches that far. A key repeated within the frame is found here
            // again, and its last value wins.
            key_index_.emplace(key, slot);
            // Points into the caller's keys, so it is good only until this call returns. Both
            // callbacks that use store_values() clear the list first.
            new_keys_.push_back(&key);
            layout_.push_back(kNaN);
        }
        layout_[slot] = values[i];
    }
    store_values(layout_);
}

// One sample instant: values[k] to channel k, a gap to every channel beyond
// the values, channels created up to the values' count (named by new_keys_
// from the first new one on, when set).
void WaveStore::store_values(std::span<const double> values) {
    // Kept fixed while channels_ grows in the loop, because the index into new_keys_ counts from
    // the first new slot.
    const std::size_t existing = channels_.size();
    if (values.size() > kChannelLimit) {
        ignored_values_ += values.size() - kChannelLimit;
        values = values.first(kChannelLimit);
    }
    // Reaches past the values to the existing channels, so that all channels end at the same
    // sample index.
    const std::size_t width = std::max(values.size(), existing);
    for (std::size_t k = 0; k < width; ++k) {
        if (k == channels_.size()) {
            if (k >= existing && k - existing < new_keys_.size()) {
                const std::string& key = *new_keys_[k - existing];
                append_channel(key, key);
            } else {
                append_channel(default_channel_name(k), std::nullopt);
            }
        }
        channels_[k].push(k < values.size() ? values[k] : kNaN);
    }
    timeline_.push(arrival_ns_);
    // Raised only after the loop: append_channel() above reads the counter as the index of the
    // instant being stored.
    ++sample_counter_;
    ++revision_;
}

// A run of JustFloat frames, frame by frame as store_values would take them:
// the values are finite 32-bit floats, so they go to the rings unchanged and
// the statistics are kept in arrays that the compiler can update for all
// channels of a frame at once.
void WaveStore::justfloat_frames(const std::uint8_t* data, std::size_t count, std::size_t frame_channels) {
    // Counted even when nothing is stored, as in frame().
    frames_seen_ += count;
    if (paused_ || count == 0 || frame_channels == 0) return;
    // Channels beyond the limit are skipped over (the stride keeps every float).
    const std::size_t n = std::min(frame_channels, kChannelLimit);
    // Ten frames with two floats too many add 20 ignored values.
    ignored_values_ += count * (frame_channels - n);
    while (channels_.size() < n) append_channel(default_channel_name(channels_.size()), std::nullopt);
    // Read after the appends. Rings are advanced for all width channels, statistics only for the
    // first n, which the frames carry.
    const std::size_t width = channels_.size();
    // The floats plus the four-byte tail: 16 bytes for three channels.
    const std::size_t stride = 4 * (frame_channels + 1);
    run_slots_.resize(width);
    run_sum_.resize(n);
    run_min_.resize(n);
    run_max_.resize(n);
    double* __restrict sum = run_sum_.data();
    double* __restrict lo = run_min_.data();
    double* __restrict hi = run_max_.data();
    for (std::size_t k = 0; k < n; ++k) {
        // Load the running figures into flat arrays; they go back to the channels after the last
        // stretch, so the channels' own copies are stale until then.
        sum[k] = channels_[k].sum;
        lo[k] = channels_[k].min;
        hi[k] = channels_[k].max;
    }
    std::size_t done = 0;
    while (done < count) {
        // A stretch that every ring takes in one contiguous piece.
        std::size_t m = count - done;
        // room() is above zero, so each round makes progress. For full rings of 1024 with the
        // oldest sample at position 1000, a run of 100 frames is stored as 24 and then, from the
        // start of the storage, 76.
        for (std::size_t k = 0; k < width; ++k) m = std::min(m, channels_[k].samples.room());
        for (std::size_t k = 0; k < width; ++k) {
            WaveChannel& ch = channels_[k];
            std::size_t dropped = 0;
            // Claims m places in every ring before a value is written. The pointer holds until the
            // next claim on the same ring, which may move its storage.
            run_slots_[k] = ch.samples.claim(m, dropped);
            ch.base += static_cast<double>(dropped);
            ch.end += static_cast<double>(m);
        }
        float* const* slots = run_slots_.data();
        const std::uint8_t* first = data + done * stride;
        // Picks the fixed-width version for up to eight channels; wider frames take the run-time
        // loop.
        switch (n) {
            case 1: store_rows<1>(first, m, stride, n, slots, sum, lo, hi); break;
            case 2: store_rows<2>(first, m, stride, n, slots, sum, lo, hi); break;
            case 3: store_rows<3>(first, m, stride, n, slots, sum, lo, hi); break;
            case 4: store_rows<4>(first, m, stride, n, slots, sum, lo, hi); break;
            case 5: store_rows<5>(first, m, stride, n, slots, sum, lo, hi); break;
            case 6: store_rows<6>(first, m, stride, n, slots, sum, lo, hi); break;
            case 7: store_rows<7>(first, m, stride, n, slots, sum, lo, hi); break;
            case 8: store_rows<8>(first, m, stride, n, slots, sum, lo, hi); break;
            default: store_rows<0>(first, m, stride, n, slots, sum, lo, hi); break;
        }
        // Channels the frames do not carry get gaps. Their sum, count and extremes stay as they
        // are, so gaps do not pull the mean.
        for (std::size_t k = n; k < width; ++k) std::fill_n(slots[k], m, std::numeric_limits<float>::quiet_NaN());
        done += m;
    }
    for (std::size_t k = 0; k < n; ++k) {
        WaveChannel& ch = channels_[k];
        ch.sum = sum[k];
        ch.min = lo[k];
        ch.max = hi[k];
        ch.count += count;
    }
    timeline_.push(arrival_ns_, count);
    sample_counter_ += count;
    // Rises by one per frame, as store_values() would have done; unsigned arithmetic wraps around
    // on overflow.
    revision_ += static_cast<std::uint32_t>(count);
}

// Resets only the parser. Channels and samples stay, and data from the new connection continues on
// the same sample axis.
void WaveStore::reset_for_connection() {
    Lock lock(mutex_);
    parser_.reset_for_connection();
}

Json WaveStore::health() const { return health(monotonic_ns()); }

Json WaveStore::health(std::uint64_t now_ns) const {
    Lock lock(mutex_);
    Json out = Json::object();
    // Rounded to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
    out["framesPerSecond"] = std::round(frame_rate_.per_second(now_ns) * 10) / 10;
    out["frames"] = frames_seen_;
    out["droppedFrames"] = dropped_frames_;
    return out;
}

Json WaveStore::summary() const {
    Lock lock(mutex_);
    return summary_locked();
}

// Needs the mutex held by the caller. It is separate from summary() so that view() can add a
// summary under its own lock; std::mutex cannot be locked twice by one thread.
Json WaveStore::summary_locked() const {
    Json channels = Json::array();
    for (const WaveChannel& ch : channels_) channels.push_back(channel_summary(ch));
    Json out = Json::object();
    out["generation"] = generation_;
    out["revision"] = revision_;
    out["protocol"] = std::string(protocol_text(parser_.mode()));
    auto detected = parser_.detected();
    out["detected"] = detected ? Json(std::string(protocol_text(*detected))) : Json(nullptr);
    out["paused"] = paused_;
    out["channels"] = std::move(channels);
    out["ignoredValues"] = ignored_values_;
    Json time = Json::object();
    time["first"] = seconds_or_null(timeline_.first_seconds());
    time["last"] = seconds_or_null(timeline_.last_seconds());
    out["time"] = std::move(time);
    return out;
}

// While paused, incoming frames are parsed and counted but sample_counter_ stands still, so a
// pause leaves no hole on the sample axis, only a jump in the arrival times.
void WaveStore::set_paused(bool paused) {
    Lock lock(mutex_);
    paused_ = paused;
    ++revision_;
}

void WaveStore::clear() {
    Lock lock(mutex_);
    channels_.clear();
    // Has to go together with channels_: a leftover key would point to a slot that no longer
    // exists.
    key_index_.clear();
    sample_counter_ = 0;
    ignored_values_ = 0;
    dropped_frames_ = 0;
    frames_seen_ = 0;
    timeline_.clear();
    frame_rate_.clear();
    // A fresh parser with the same mode, without buffered bytes or a detected protocol. The paused
    // state is left as it was.
    parser_ = WaveParser(parser_.mode());
    ++generation_;
    ++revision_;
}

// Everything is checked before the first assignment, so a refused call changes nothing. A gain of
// zero is refused, and an empty name brings back the default one. The stored samples are not
// touched.
Status WaveStore::set_channel(std::uint64_t index, const ChannelSettings& s) {
    Lock lock(mutex_);
    const bool ok = std::isfinite(s.gain) && s.gain != 0 && std::isfinite(s.offset) && valid_color(s.color) &&
                    index < channels_.size();
    if (!ok) return CommandError("error.wave.channel", std::to_string(index));
    WaveChannel& ch = channels_[index];
    ch.name = s.name.empty() ? default_channel_name(index) : s.name;
    ch.color = s.color;
    ch.visible = s.visible;
    ch.gain = s.gain;
    ch.offset = s.offset;
    ++revision_;
    return ok_status();
}

Status WaveStore::set_protocol(std::string_view mode) {
    auto protocol = protocol_from_text(mode);
    if (!protocol) return CommandError("error.wave.protocol", std::string(mode));
    Lock lock(mutex_);
    // Choosing the current mode again is a no-op, which keeps the detected protocol and the bytes
    // of an unfinished frame.
    if (*protocol == parser_.mode()) return ok_status();
    // Replacing the parser discards its buffered bytes and detection; channels and their samples
    // stay.
    parser_ = WaveParser(*protocol);
    ++generation_;
    return ok_status();
}

Result<WaveView> WaveStore::view(double start, double end, std::uint32_t width, std::uint32_t request,
                                 const ViewOptions& options) const {
    if (!valid_view_window(start, end, width)) return CommandError("error.wave.viewport", "");
    Lock lock(mutex_);
    if (options.latest) {
        // Counted back from the newest sample any channel holds.
        double newest = 0;
        // end is one past the last sample, hence the - 1. With the newest sample at 5000, a
        // request for -999 to 0 becomes 4001 to 5000. Without channels newest stays 0.
        for (const WaveChannel& ch : channels_) newest = std::max(newest, ch.end - 1);
        start += newest;
        end += newest;
    }
    // A window that follows the data is asked for again and again: its
    // buckets are aligned and the whole ones kept from one view to the next.
    WaveView v = options.latest ? compute_aligned_view(channels_, start, end, width, generation_, view_memo_)
                                : compute_view(channels_, start, end, width);
    v.generation = generation_;
    v.revision = revision_;
    v.request = request;
    // Taken under the same lock, so the summary belongs to the same revision as the traces.
    if (options.summary) v.summary = summary_locked();
    return v;
}

namespace {

// The sample window [first, last] of a time window: the samples that arrived
// within it, widened to the one before and after when it holds none, so that
// a line still crosses it. Empty when nothing is held.
std::optional<std::pair<double, double>> time_window(const Timeline& timeline, double start, double end) {
    // With samples 0 and 1 arriving at 1.0 s and 2.0 s, a window from 1.2 to 1.8 gives first = 1
    // and last = 0; the min and max below turn that into [0, 1], the neighbours on both sides.
    if (timeline.empty()) return std::nullopt;
    const auto first = static_cast<double>(timeline.first_at_or_after(start));
    const auto last_held = timeline.last_at_or_before(end);
    const double last = last_held ? static_cast<double>(*last_held) : first - 1;
    return std::pair(std::min(first, last), std::max(first, last));
}

}  // namespace

Result<WaveView> WaveStore::view(double start, double end, std::uint32_t width, std::uint32_t request,
                                 Axis axis) const {
    // Handed on before locking, because the other overload takes the mutex itself.
    if (axis == Axis::Samples) return view(start, end, width, request);
    if (!valid_view_window(start, end, width)) return CommandError("error.wave.viewport", "");
    Lock lock(mutex_);
    WaveView v;
    // With no times held, v stays without traces but still gets its generation, revision and
    // request below.
    if (auto window = time_window(timeline_, start, end)) {
        v = compute_view(channels_, window->first, window->second, width);
    }
    v.generation = generation_;
    v.revision = revision_;
    v.request = request;
    std::vector<SampleTime> times;
    // Looks up times just for the samples the view draws. Each entry carries its sample index, so
    // one without a known time can be left out.
    for (std::uint64_t x : point_samples(v)) {
        if (auto t = timeline_.seconds(x)) times.push_back({x, micro_seconds(*t)});
    }
    v.times = std::move(times);
    return v;
}

// Unlike a time view, the window is not widened: when no sample lies in it, first and last are
// null.
Result<Json> WaveStore::stats(double start, double end, Axis axis) const {
    if (!std::isfinite(start) || !std::isfinite(end) || start > end) return CommandError("error.wave.viewport", "");
    Lock lock(mutex_);
    std::optional<std::pair<std::uint64_t, std::uint64_t>> window;
    if (axis == Axis::Time) {
        if (!timeline_.empty()) {
            const std::uint64_t first = timeline_.first_at_or_after(start);
            const auto last = timeline_.last_at_or_before(end);
            if (last && *last >= first) window = std::pair(first, *last);
        }
    } else if (end >= 0) {
        // Shrinks to whole samples inside the window: 2.3 to 5.7 gives 3 to 5, while 2.3 to 2.7
        // gives 3 to 2 and so no window.
        const double first = std::ceil(std::max(start, 0.0));
        const double last = std::floor(end);
        const double top = static_cast<double>(sample_counter_);
        if (first <= last && first < top) {
            // Bounding last by the sample count before the cast keeps a huge end value within the
            // integer's range.
            window = std::pair(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(std::min(last, top)));
        }
    }
    Json channels = Json::array();
    if (window) {
        for (const ChannelStats& s : window_stats(channels_, window->first, window->second)) {
            channels.push_back(channel_stats_json(s));
        }
    } else {
        // Still one entry per channel, so a client can match the list to its channels by position.
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            ChannelStats none;
            none.channel = c;
            channels.push_back(channel_stats_json(none));
        }
    }
    Json out = Json::object();
    out["generation"] = generation_;
    out["revision"] = revision_;
    out["first"] = window ? Json(window->first) : Json(nullptr);
    out["last"] = window ? Json(window->second) : Json(nullptr);
    out["channels"] = std::move(channels);
    return out;
}

// A given time takes precedence over a sample, which is then not even checked. A time is resolved
// to the nearest stored sample, a sample is rounded to a whole index.
Result<Json> WaveStore::cursor_with_time(std::optional<double> sample, std::optional<double> time) const {
    if (time && !std::isfinite(*time)) return CommandError("error.wave.viewport", number_text(*time));
    if (!time && (!sample || !std::isfinite(*sample) || *sample < 0)) {
        return CommandError("error.wave.viewport", sample ? number_text(*sample) : "");
    }
    Lock lock(mutex_);
    bool found = true;
    double at = 0;
    if (time) {
        auto nearest = timeline_.nearest(*time);
        found = nearest.has_value();
        if (found) at = static_cast<double>(*nearest);
    } else {
        at = std::round(*sample);
    }
    Json out = Json::object();
    if (!found) {
        out["sample"] = nullptr;
        out["time"] = nullptr;
        out["values"] = Json::array();
        // One null per channel keeps the array as long as in an ordinary answer.
        for (std::size_t c = 0; c < channels_.size(); ++c) out["values"].push_back(nullptr);
        return out;
    }
    // 1.8e19 lies just below 2^64, so the cast is in range; a larger index is sent as a double and
    // has no time.
    out["sample"] = at < 1.8e19 ? Json(static_cast<std::uint64_t>(at)) : Json(at);
    out["time"] = at < 1.8e19 ? seconds_or_null(timeline_.seconds(static_cast<std::uint64_t>(at))) : Json(nullptr);
    out["values"] = cursor_values(channels_, at);
    return out;
}

Result<Json> WaveStore::cursor(double sample) const {
    if (!std::isfinite(sample) || sample < 0) return CommandError("error.wave.viewport", number_text(sample));
    Lock lock(mutex_);
    return cursor_values(channels_, sample);
}

WaveSnapshot WaveStore::snapshot() const {
    Lock lock(mutex_);
    return snapshot_locked();
}

// Fills the time column and copies the samples under one lock, so both describe the same moment.
WaveSnapshot WaveStore::snapshot(TimeColumn& times) const {
    Lock lock(mutex_);
    times.base = timeline_.base();
    times.seconds.clear();
    times.seconds.reserve(static_cast<std::size_t>(timeline_.end() - timeline_.base()));
    // The index runs over the held range only, which is what allows dereferencing the optional
    // without a test.
    for (std::uint64_t i = timeline_.base(); i < timeline_.end(); ++i) times.seconds.push_back(*timeline_.seconds(i));
    return snapshot_locked();
}

// Needs the mutex held. The samples are copied out of the rings, so the caller can work on the
// result after the lock is gone.
WaveSnapshot WaveStore::snapshot_locked() const {
    WaveSnapshot out;
    out.reserve(channels_.size());
    for (const WaveChannel& ch : channels_) {
        out.push_back({ch.name, ch.gain, ch.offset, ch.base, ch.end, ch.samples.copy()});
    }
    return out;
}

// Even a single number is read under the lock, since ingest() may be changing it on another
// thread.
std::uint32_t WaveStore::generation() const {
    Lock lock(mutex_);
    return generation_;
}

std::uint32_t WaveStore::revision() const {
    Lock lock(mutex_);
    return revision_;
}

std::uint64_t WaveStore::sample_count() const {
    Lock lock(mutex_);
    return sample_counter_;
}

std::size_t WaveStore::channel_count() const {
    Lock lock(mutex_);
    return channels_.size();
}

std::uint64_t WaveStore::ignored_values() const {
    Lock lock(mutex_);
    return ignored_values_;
}

std::size_t WaveStore::time_bytes() const {
    Lock lock(mutex_);
    return timeline_.storage_bytes();
}

std::uint64_t WaveStore::dropped_frames() const {
    Lock lock(mutex_);
    return dropped_frames_;
}

// Sums the reserved storage, not the samples in use, so it can exceed four bytes per held sample
// while a ring is growing.
std::size_t WaveStore::sample_bytes() const {
    Lock lock(mutex_);
    std::size_t total = 0;
    for (const WaveChannel& ch : channels_) total += ch.samples.storage_bytes();
    return total;
}

}  // namespace tidewire::wave
