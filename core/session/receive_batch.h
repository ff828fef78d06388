// Receive items waiting to be sent as one `serial:data` event. Pushing
// coalesces: a frame that began and ended within one batch reaches the
// interface as a single frames item, and neighbouring frames items of the
// same generation and idle value become one. Merging stops at
// `kMaxMergedItemBytes` of data, so that a fast device yields several items
// the hosts can pace one by one, not one item of many megabytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/session/receive_item.h"

namespace tidewire::session {

inline constexpr std::size_t kMaxMergedItemBytes = 256 * 1024;

class ReceiveBatch {
public:
    using Clock = std::chrono::steady_clock;

    void push(ReceiveItem item);
    void push(ReceiveItems items) {
        for (auto& item : items) push(std::move(item));
    }

    bool empty() const { return items_.empty(); }
    const ReceiveItems& items() const { return items_; }

    // Hands out every pending item and records `now` as the flush time.
    ReceiveItems take(Clock::time_point now);

    std::optional<Clock::time_point> last_flush() const { return last_flush_; }

private:
    void push_frames(ReceiveItem item);

    ReceiveItems items_;
    std::optional<std::uint64_t> open_frame_;      // frame whose partial items are in flight
    std::optional<std::uint64_t> began_in_batch_;  // open frame whose first piece is in this batch
    std::optional<Clock::time_point> last_flush_;
};

}  // namespace tidewire::session
