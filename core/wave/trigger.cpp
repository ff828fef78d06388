/*
 * Searches one channel backwards for its latest level crossing, and picks evenly spread sample
 * indices together with their arrival times. Both clamp their range to the samples still held
 * before reading, and both only read the channels or timeline they are given.
 */
#include "core/wave/trigger.h"

#include <algorithm>
#include <cmath>

namespace tidewire::wave {

std::optional<Edge> edge_from_text(std::string_view text) {
    if (text == "rising") return Edge::Rising;
    if (text == "falling") return Edge::Falling;
    return std::nullopt;
}

std::optional<std::uint64_t> find_trigger(std::span<const WaveChannel> channels, const TriggerSpec& spec) {
    if (spec.channel >= channels.size()) return std::nullopt;
    double newest = 0;
    for (const WaveChannel& ch : channels) newest = std::max(newest, ch.end - 1);
    const WaveChannel& ch = channels[spec.channel];
    if (ch.end - ch.base < 2 || !std::isfinite(spec.level)) return std::nullopt;
    const auto base = static_cast<std::uint64_t>(ch.base);
    const auto end = static_cast<std::uint64_t>(ch.end);
    const auto newest_index = static_cast<std::uint64_t>(newest);
    // post counts samples that must already exist after the crossing, measured on the channel
    // reaching furthest: newest 99 and post 20 put the last candidate at 79 at most.
    if (spec.post > newest_index) return std::nullopt;
    // Candidates x need a sample before them: base + 1 <= x <= last.
    const std::uint64_t last = std::min(end - 1, newest_index - spec.post);
    if (last < base + 1) return std::nullopt;
    // Capping reach at last - base - 1 keeps first at base + 1 or later, so reading sample x - 1
    // stays within the held range.
    const std::uint64_t reach = std::min<std::uint64_t>(spec.within, last - base - 1);
    const std::uint64_t first = last - reach;
    const bool rising = spec.edge == Edge::Rising;
    double after = ch.display(ch.samples[static_cast<std::size_t>(last - base)]);
    for (std::uint64_t x = last; x >= first; --x) {
        const double before = ch.display(ch.samples[static_cast<std::size_t>(x - 1 - base)]);
        if (std::isfinite(before) && std::isfinite(after)) {
            // Only the later sample may equal the level, so 0.5, 1, 1 rising through 1 matches at
            // the first 1 but not the second.
            if (rising ? (before < spec.level && after >= spec.level) : (before > spec.level && after <= spec.level)) {
                return x;
            }
        }
        after = before;
        if (x == first) break;
    }
    return std::nullopt;
}

std::vector<SampleTime> time_anchors(const Timeline& timeline, std::uint64_t first, std::uint64_t last,
                                     std::size_t count) {
    std::vector<SampleTime> out;
    if (timeline.empty() || last < first) return out;
    first = std::max(first, timeline.base());
    last = std::min(last, timeline.end() - 1);
    if (last < first) return out;
    count = std::max<std::size_t>(count, 2);
    const double step = static_cast<double>(last - first) / static_cast<double>(count - 1);
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const auto x =
            k + 1 == count ? last : first + static_cast<std::uint64_t>(std::llround(step * static_cast<double>(k)));
        // A short range rounds several steps to one index: 5 to 6 with count 4 gives 5, 5, 6, 6,
        // and the repeats are skipped.
        if (!out.empty() && x <= out.back().x) continue;
        if (auto t = timeline.seconds(x)) out.push_back({x, *t});
    }
    return out;
}

}  // namespace tidewire::wave
