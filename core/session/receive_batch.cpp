/*
 * Gathers receive items between flushes and joins neighbours where the receiver loses nothing by
 * it. Pieces of an open frame wait at the back of the list; if the end marker arrives while the
 * frame's only piece is still there, both turn into one frames item. Otherwise pieces and marker
 * go out separately.
 */
#include "core/session/receive_batch.h"

namespace tidewire::session {

// The limit is inclusive and only stops joining: 200 KiB and 56 KiB still merge, one byte more
// does not. A single larger item is stored as it is.
static bool fits(const ReceiveItem& last, const ReceiveItem& item) {
    return last.data.size() + item.data.size() <= kMaxMergedItemBytes;
}

static bool mergeable(const ReceiveItem& last, const ReceiveItem& item) {
    return last.is_frames() && last.generation == item.generation && last.idle == item.idle && fits(last, item);
}

void ReceiveBatch::push_frames(ReceiveItem item) {
    if (!items_.empty() && mergeable(items_.back(), item)) {
        ReceiveItem& last = items_.back();
        last.data.insert(last.data.end(), item.data.begin(), item.data.end());
        last.frames.insert(last.frames.end(), item.frames.begin(), item.frames.end());
        // A merged item carries the id of its newest frame.
        last.frame_id = item.frame_id;
    } else {
        items_.push_back(std::move(item));
    }
}

void ReceiveBatch::push(ReceiveItem item) {
    if (item.is_frames()) {
        began_in_batch_.reset();
        push_frames(std::move(item));
        return;
    }
    if (item.is_partial()) {
        const bool same_frame =
            !items_.empty() && items_.back().is_partial() && items_.back().frame_id == item.frame_id;
        if (same_frame && fits(items_.back(), item)) {
            auto& data = items_.back().data;
            data.insert(data.end(), item.data.begin(), item.data.end());
            return;
        }
        if (open_frame_ != item.frame_id) {
            open_frame_ = item.frame_id;
            began_in_batch_ = item.frame_id;
        } else if (same_frame) {
            // The frame now spans several pieces: it stays pieces and an end marker.
            began_in_batch_.reset();
        }
        items_.push_back(std::move(item));
        return;
    }
    // End marker.
    const std::uint64_t id = item.frame_id;
    // Unlike began_in_batch_, this id survives take(), so a later piece of a frame already partly
    // sent is not mistaken for its beginning.
    if (open_frame_ == id) open_frame_.reset();
    if (began_in_batch_ == id) {
        began_in_batch_.reset();
        if (!items_.empty() && items_.back().is_partial() && items_.back().frame_id == id) {
            // The whole frame is in this batch: send it as one complete frame.
            ReceiveItem whole = std::move(items_.back());
            // Taking the piece off first lets push_frames compare the whole frame with the item
            // before it and merge the two.
            items_.pop_back();
            whole.frames = {static_cast<std::uint32_t>(whole.data.size())};
            // Generation and idle come from the end marker, not from the piece.
            whole.generation = item.generation;
            whole.idle = item.idle;
            push_frames(std::move(whole));
            return;
        }
    }
    items_.push_back(std::move(item));
}

ReceiveItems ReceiveBatch::take(Clock::time_point now) {
    last_flush_ = now;
    began_in_batch_.reset();
    ReceiveItems out;
    out.swap(items_);
    return out;
}

}  // namespace tidewire::session
