// A view's traces as flat little-endian arrays in base64 text, for callers
// that draw from typed arrays: far shorter than [[x, y]] pairs and read
// without parsing a number per point.
#pragma once

#include <string>

#include "core/wave/view.h"

namespace tidewire::wave {

// {"generation", "revision", "request",
//  "traces": [{"channel", "x0", "n",
//              "x": base64 of uint32 offsets from x0, or null when the n points
//                   are the samples x0, x0 + 1, ... (a window narrower than its columns),
//              "y32": base64 of float32 values, or "y": base64 of float64 values;
//                   NaN for a gap}],
//  "min", "max"}, and "summary" last when the view carries one.
// x0 is the first point's sample index (0 for a trace without points); every
// offset fits 32 bits because a trace never spans more samples than a ring holds.
// "y32" is used when every value of the trace is a 32-bit float (always so for
// gain 1 and offset 0, since samples are stored as such), so it is exact.
std::string view_packed_text(const WaveView& view);

}  // namespace tidewire::wave
