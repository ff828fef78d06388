// One element of a `serial:data` event. Three shapes:
//   frames item  - `frames` non-empty, `data` is exactly those complete frames;
//   partial item - a piece of the still open frame `frameId`;
//   end marker   - no data, `frameEnd` true: closes frame `frameId`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/common/json.h"
#include "core/common/text_buffer.h"

namespace tidewire::session {

struct ReceiveItem {
    std::vector<std::uint8_t> data;
    std::uint64_t frame_id = 0;
    bool frame_end = false;
    std::vector<std::uint32_t> frames;
    std::uint64_t generation = 0;
    bool idle = false;

    bool is_frames() const { return !frames.empty(); }
    bool is_end() const { return frame_end; }
    bool is_partial() const { return frames.empty() && !frame_end; }

    bool operator==(const ReceiveItem&) const = default;
};

using ReceiveItems = std::vector<ReceiveItem>;

// {"data":[..],"frameId":..,"frameEnd":..,"frames":[..],"generation":..,"idle":..}
Json to_json(const ReceiveItem& item);
Json to_json(const ReceiveItems& items);
// The same JSON as `to_json(items).dump()`, written straight to text: the
// received bytes are the bulk of every `serial:data` event.
std::string to_json_text(const ReceiveItems& items);
// The same text written into `out` (cleared first, its memory reused);
// answers the number of data bytes in the items.
std::size_t write_json_text(std::span<const ReceiveItem> items, TextBuffer& out);
// The compact form: `items_out` gets the JSON array with "size" in place of
// "data" ({"size":n,"frameId":..,...}), `bytes_out` the items' bytes one after
// another (both cleared first); answers the number of data bytes.
std::size_t write_compact(std::span<const ReceiveItem> items, TextBuffer& items_out, TextBuffer& bytes_out);

}  // namespace tidewire::session
