/*
 * Serialises a wave view as one JSON text, appended piece by piece, with the point columns packed
 * as base64 of little-endian numbers. Each trace carries its first sample index and point count,
 * then its x offsets unless the samples are consecutive, then its y values in the narrowest float
 * width that loses nothing. One byte buffer serves both columns, so it is cleared before each is
 * filled.
 */
#include "core/wave/packed_view.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/common/base64.h"

namespace tidewire::wave {

namespace {

// The raw bytes of these types go into the output, so their width and IEEE layout are part of the
// format.
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

// Appends `value` to `bytes` in little-endian order.
template <typename T>
void put_little_endian(std::vector<std::uint8_t>& bytes, T value) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    }
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

void append_number(std::string& out, std::uint64_t v) { out += std::to_string(v); }

void append_number(std::string& out, const std::optional<double>& v) {
    // The same text the JSON library writes for a finite double.
    out += finite_or_null(v).dump();
}

// The points are the samples x0, x0 + 1, ... one after another.
bool consecutive(const std::vector<ViewPoint>& points) {
    // Samples 5, 6, 7 pass; 5, 6, 8 fail at i = 2, where 7 is expected. Empty and single-point
    // traces pass.
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].x != points[0].x + i) return false;
    }
    return true;
}

// Every value survives a trip through a 32-bit float unchanged (a gap stays a gap).
bool fits_float32(const std::vector<ViewPoint>& points) {
    for (const ViewPoint& p : points) {
        // One value such as 0.1, which no float equals, moves the whole trace to doubles. So does
        // a NaN, being unequal to itself.
        if (p.y && static_cast<double>(to_float32(*p.y)) != *p.y) return false;
    }
    return true;
}

}  // namespace

std::string view_packed_text(const WaveView& view) {
    std::size_t points = 0;
    for (const Trace& t : view.traces) points += t.points.size();
    std::string out;
    // Estimates 12 bytes a point, a 4-byte offset and an 8-byte double, which base64 grows to 16
    // characters.
    out.reserve(256 + view.traces.size() * 100 + (points * 12) / 3 * 4);
    std::vector<std::uint8_t> bytes;
    out += "{\"generation\":";
    append_number(out, view.generation);
    out += ",\"revision\":";
    append_number(out, view.revision);
    out += ",\"request\":";
    append_number(out, view.request);
    out += ",\"traces\":[";
    for (std::size_t i = 0; i < view.traces.size(); ++i) {
        const Trace& t = view.traces[i];
        const std::uint64_t x0 = t.points.empty() ? 0 : t.points.front().x;
        if (i > 0) out += ',';
        out += "{\"channel\":";
        append_number(out, t.channel);
        out += ",\"x0\":";
        append_number(out, x0);
        out += ",\"n\":";
        append_number(out, t.points.size());
        if (consecutive(t.points)) {
            out += ",\"x\":null";
        } else {
            out += ",\"x\":\"";
            bytes.clear();
            // Samples 1000, 1004, 1010 are stored as 0, 4, 10; an offset has to stay below 2^32 to
            // fit.
            for (const ViewPoint& p : t.points) put_little_endian(bytes, static_cast<std::uint32_t>(p.x - x0));
            append_base64(out, bytes.data(), bytes.size());
            out += '"';
        }
        bytes.clear();
        // The key tells the reader the element width: "y32" for 4 bytes, "y" for 8. Gaps become
        // NaN, which keeps y values aligned with their points.
        if (fits_float32(t.points)) {
            out += ",\"y32\":\"";
            for (const ViewPoint& p : t.points)
                put_little_endian(bytes, p.y ? to_float32(*p.y) : std::numeric_limits<float>::quiet_NaN());
        } else {
            out += ",\"y\":\"";
            for (const ViewPoint& p : t.points)
                put_little_endian(bytes, p.y ? *p.y : std::numeric_limits<double>::quiet_NaN());
        }
        append_base64(out, bytes.data(), bytes.size());
        out += "\"}";
    }
    out += "],\"min\":";
    append_number(out, view.min);
    out += ",\"max\":";
    append_number(out, view.max);
    if (view.summary) {
        out += ",\"summary\":";
        out += view.summary->dump();
    }
    out += '}';
    return out;
}

}  // namespace tidewire::wave
