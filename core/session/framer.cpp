/*
 * Cuts a received byte stream into frames, by a rule and by silence, and returns them as items.
 * Each chunk first ends a frame that has been silent too long, then passes through the head
 * search, if the rule has a head, and the step for the rule's kind. A frame of which nothing has
 * gone out yet leaves whole, with its length; any other leaves as pieces followed by an end
 * marker. Held head bytes, the window and the expected length last between calls, so a head, tail
 * or length field may be split across chunks.
 */
#include "core/session/framer.h"

#include <algorithm>
#include <cstring>

namespace tidewire::session {

Framer::Framer(std::atomic<std::uint64_t>& ids) : ids_(ids) {}

// Leaves a frame in progress untouched: its held bytes, window and expected length still stem from
// the old rule, so flush has to end it before the rule changes.
void Framer::set_rule(FrameRule rule, std::chrono::milliseconds timeout) {
    rule_ = std::move(rule);
    timeout_ = timeout;
}

// May be called ahead of every byte or run, since an id is taken only when no frame is open.
// Relaxed order is enough because the counter guards no other data.
void Framer::open_frame() {
    if (!open_) {
        open_ = true;
        frame_id_ = ids_.fetch_add(1, std::memory_order_relaxed);
    }
    last_byte_ = now_;
}

ReceiveItems Framer::feed(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    ReceiveItems out;
    now_ = now;
    // Comes before the new bytes are looked at, so that silence ahead of this chunk ends the old
    // frame instead of the chunk joining it.
    idle_check_into(out, now);
    if (bytes.empty()) return out;

    if (rule_.kind == FrameRule::Kind::Timeout) {
        // Silence is the only end: the whole chunk is one piece of the open frame.
        open_frame();
        emitted_ += bytes.size();
        out.push_back({std::vector<std::uint8_t>(bytes.begin(), bytes.end()), frame_id_, false, {},
                       generation_, false});
        return out;
    }

    if (rule_.kind == FrameRule::Kind::Delimiter && !rule_.head.empty()) {
        head_run(bytes.data(), bytes.size(), out);
    } else {
        rule_run(bytes.data(), bytes.size(), out);
    }
    // Bytes of an unfinished frame go out now rather than at its end. Held head bytes stay back,
    // as it is not yet known which frame they belong to.
    produce_partial(out);
    return out;
}

ReceiveItems Framer::feed(std::vector<std::uint8_t>&& bytes, Clock::time_point now) {
    // Only the timeout rule passes a chunk on uncut, so only there can the buffer be moved instead
    // of copied.
    if (rule_.kind != FrameRule::Kind::Timeout || bytes.empty()) return feed(std::span<const std::uint8_t>(bytes), now);
    ReceiveItems out;
    now_ = now;
    idle_check_into(out, now);
    open_frame();
    emitted_ += bytes.size();
    out.push_back({std::move(bytes), frame_id_, false, {}, generation_, false});
    return out;
}

ReceiveItems Framer::idle_check(Clock::time_point now) {
    ReceiveItems out;
    idle_check_into(out, now);
    return out;
}

ReceiveItems Framer::flush() {
    ReceiveItems out;
    flush_into(out);
    return out;
}

void Framer::idle_check_into(ReceiveItems& out, Clock::time_point now) {
    if (open_ && now - last_byte_ >= timeout_) flush_into(out);
}

void Framer::flush_into(ReceiveItems& out) {
    if (!open_) return;
    now_ = last_byte_;
    // Held head bytes turned out not to start a head: they are ordinary bytes
    // of the open frame and may still end it (or further frames) by the rule.
    std::array<std::uint8_t, kMaxDelimiter + 1> held = held_;
    std::size_t held_len = held_len_;
    // The rule step reads the copy, so nothing is left held once the flush is over.
    held_len_ = 0;
    rule_run(held.data(), held_len, out);
    // The held bytes may have ended the frame by the rule; finishing again would send an end
    // marker for no frame.
    if (open_) finish(true, out);
}

void Framer::rule_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out) {
    if (n == 0) return;
    switch (rule_.kind) {
        case FrameRule::Kind::Fixed:
            fixed_run(p, n, out);
            return;
        case FrameRule::Kind::Length:
            length_run(p, n, out);
            return;
        case FrameRule::Kind::Delimiter:
            if (!rule_.tail.empty()) {
                tail_run(p, n, out);
                return;
            }
            break;
        case FrameRule::Kind::Timeout:
            break;
    }
    open_frame();
    append(p, n);
}

void Framer::fixed_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out) {
    const std::size_t length = rule_.length;
    while (n > 0) {
        // With length 4, a chunk of 10 bytes gives two whole frames here, and the last 2 bytes
        // open a third below. The next chunk then adds 4 - 2 = 2 bytes to finish it.
        if (!open_ && n >= length) {
            whole_frame(p, length, n, out);
            p += length;
            n -= length;
            continue;
        }
        open_frame();
        std::size_t take = std::min(n, length - total());
        append(p, take);
        p += take;
        n -= take;
        if (total() >= length) finish(false, out);
    }
}

void Framer::length_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out) {
    const std::size_t offset = rule_.offset;
    const std::size_t width = rule_.width;
    while (n > 0) {
        // Shortcut for a frame lying wholly in this chunk. It must work out the same length as the
        // stepwise path below, which takes over when the field or the frame is cut off.
        if (!open_ && n >= offset + width) {
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < width; ++i)
                value = (value << 8) | p[offset + (rule_.big_endian ? i : width - 1 - i)];
            const std::int64_t sum = static_cast<std::int64_t>(value) + rule_.adjust;
            const std::size_t least = offset + width;
            // A frame cannot end before its own length field does. With offset 2 and width 1, a
            // field of 5 and adjust 3 give 8 bytes; a field of 0 and adjust 0 give 3.
            const std::size_t len = sum < static_cast<std::int64_t>(least) ? least : static_cast<std::size_t>(sum);
            if (len <= n) {
                whole_frame(p, len, n, out);
                p += len;
                n -= len;
                continue;
            }
        }
        open_frame();
        std::size_t before = total();
        if (expected_) {
            // The difference is above zero, because a frame that reaches its expected length is
            // finished at the bottom of the loop.
            std::size_t take = std::min<std::uint64_t>(n, *expected_ - before);
            append(p, take);
            p += take;
            n -= take;
        } else if (before < offset) {
            std::size_t take = std::min(n, offset - before);
            append(p, take);
            p += take;
            n -= take;
            continue;  // the field has not begun
        } else {
            // One byte of the length field.
            std::uint8_t b = *p++;
            --n;
            append(&b, 1);
            // Here the window gathers the field in order of arrival; the loop below reads it from
            // the most significant byte. Little-endian 10 01 (hex) is taken as 01, 10 and gives
            // 272.
            window_[window_len_++] = b;
            if (window_len_ == width) {
                std::uint64_t value = 0;
                for (std::size_t i = 0; i < width; ++i) {
                    std::size_t k = rule_.big_endian ? i : width - 1 - i;
                    value = (value << 8) | window_[k];
                }
                std::int64_t sum = static_cast<std::int64_t>(value) + rule_.adjust;
                std::uint64_t have = total();
                // A field that gives less than what has arrived ends the frame here.
                expected_ = sum < static_cast<std::int64_t>(have) ? have : static_cast<std::uint64_t>(sum);
            }
        }
        if (expected_ && total() >= *expected_) finish(false, out);
    }
}

// Delimiter rule with a tail: a frame ends at the first point where its last
// bytes (head bytes excluded) equal the tail. The first few bytes of a run may
// complete a tail begun in an earlier call; they go through the window one by
// one. After that every possible match lies wholly inside `p` and is found by
// scanning for the tail's last byte.
void Framer::tail_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out) {
    const std::uint8_t* tail = rule_.tail.data();
    const std::size_t t = rule_.tail.size();

    std::size_t i = 0;
    std::size_t seg_begin = 0;  // where the open frame's bytes inside `p` begin
    bool finished = false;
    // A tail begun in an earlier call must end within the first t - 1 bytes of this run.
    const std::size_t mixed = std::min(n, t - 1);
    while (i < mixed) {
        open_frame();
        std::uint8_t b = p[i++];
        append(&b, 1);
        if (window_len_ == t) {
            std::memmove(window_.data(), window_.data() + 1, t - 1);
            --window_len_;
        }
        window_[window_len_++] = b;
        if (window_len_ == t && std::memcmp(window_.data(), tail, t) == 0) {
            finish(false, out);
            finished = true;
            seg_begin = i;
            break;
        }
    }
    if (i == n) return;

    const std::uint8_t last = tail[t - 1];
    std::size_t start = i;
    // Index of the last byte of the earliest possible tail: t - 1 if nothing matched yet,
    // otherwise far enough on that the tail lies wholly behind the previous match.
    std::size_t min_end = finished ? i + t - 1 : i;
    while (start < n) {
        std::size_t end = n;  // one past the matched tail, or n
        bool matched = false;
        for (std::size_t j = min_end; j < n;) {
            const void* hit = std::memchr(p + j, last, n - j);
            if (!hit) break;
            j = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
            if (std::memcmp(p + j + 1 - t, tail, t) == 0) {
                end = j + 1;
                matched = true;
                break;
            }
            ++j;
        }
        if (matched && !open_) {
            whole_frame(p + start, end - start, n - start, out);
        } else {
            open_frame();
            append(p + start, end - start);
            if (!matched) break;
            finish(false, out);
        }
        start = seg_begin = end;
        // A matched tail's bytes do not count again: tail 0A 0A in 0A 0A 0A matches once, and the
        // third byte opens a new frame.
        min_end = start + t - 1;
    }
    if (open_) {
        // Only the open frame's bytes enter the window, so the next call cannot match a tail that
        // reaches back into a finished frame.
        std::size_t k = std::min(t, n - seg_begin);
        std::memcpy(window_.data(), p + n - k, k);
        window_len_ = k;
    }
}

void Framer::head_run(const std::uint8_t* p, std::size_t n, ReceiveItems& out) {
    const std::uint8_t first = rule_.head[0];
    std::size_t i = 0;
    while (i < n) {
        if (held_len_ == 0) {
            // Bytes up to the next possible head start pass straight to the rule step.
            const void* hit = std::memchr(p + i, first, n - i);
            std::size_t end = hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p) : n;
            if (end > i) {
                rule_run(p + i, end - i, out);
                i = end;
                continue;
            }
        }
        head_byte(p[i++], out);
    }
}

// Holds bytes back while they could still begin a head, and gives them to the rule step when they
// cannot. With head 41 41 42, the input 41 41 41 42 releases one 41 into the current frame, then
// completes the head and starts a new frame.
void Framer::head_byte(std::uint8_t b, ReceiveItems& out) {
    const std::uint8_t* head = rule_.head.data();
    const std::size_t h = rule_.head.size();
    // The frame counts as open while its bytes are only held; otherwise a flush would return early
    // and leave them there.
    open_frame();
    held_[held_len_++] = b;
    // Release leading bytes until what is held is a prefix of the head again.
    while (held_len_ > h || std::memcmp(held_.data(), head, held_len_) != 0) {
        std::uint8_t x = held_[0];
        std::memmove(held_.data(), held_.data() + 1, --held_len_);
        rule_run(&x, 1, out);
    }
    // A released byte may have completed the tail and ended the frame; the bytes still held then
    // need a new one.
    if (held_len_ > 0) open_frame();
    if (held_len_ == h) {
        // A head with nothing ahead of it belongs to the frame already open, so no empty frame is
        // reported.
        if (total() > 0) {
            finish(false, out);
            open_frame();
        }
        append(head, h);  // the head begins the new frame; it is not part of the tail window
        held_len_ = 0;
    }
}

void Framer::finish(bool idle, ReceiveItems& out) {
    if (emitted_ == 0 && !chunk_.empty()) {
        auto len = static_cast<std::uint32_t>(chunk_.size());
        // Neighbouring complete frames share one item: data end to end, a length for each, the id
        // of the last. Generation and idle exist once per item and so must match.
        if (!out.empty() && out.back().is_frames() && out.back().generation == generation_ &&
            out.back().idle == idle) {
            ReceiveItem& prev = out.back();
            prev.data.insert(prev.data.end(), chunk_.begin(), chunk_.end());
            prev.frames.push_back(len);
            prev.frame_id = frame_id_;
        } else {
            out.push_back({std::move(chunk_), frame_id_, false, {len}, generation_, idle});
        }
    } else {
        produce_partial(out);
        out.push_back({{}, frame_id_, true, {}, generation_, idle});
    }
    chunk_.clear();
    open_ = false;
    emitted_ = 0;
    window_len_ = 0;
    expected_.reset();
}

// Writes a frame straight from the caller's bytes into an item, bypassing chunk_. No frame may be
// open before the call, since chunk_ and emitted_ are neither read nor reset here.
void Framer::whole_frame(const std::uint8_t* p, std::size_t len, std::size_t reserve, ReceiveItems& out) {
    open_frame();
    const auto length = static_cast<std::uint32_t>(len);
    if (!out.empty() && out.back().is_frames() && out.back().generation == generation_ && !out.back().idle) {
        ReceiveItem& prev = out.back();
        prev.data.insert(prev.data.end(), p, p + len);
        prev.frames.push_back(length);
        prev.frame_id = frame_id_;
    } else {
        ReceiveItem item{{}, frame_id_, false, {length}, generation_, false};
        item.data.reserve(reserve);  // the chunk's later frames will join this item
        item.data.assign(p, p + len);
        out.push_back(std::move(item));
    }
    open_ = false;
    window_len_ = 0;
    expected_.reset();
}

void Framer::produce_partial(ReceiveItems& out) {
    if (chunk_.empty()) return;
    // Once this is above zero, finish can no longer send the frame whole and closes it with an end
    // marker.
    emitted_ += chunk_.size();
    out.push_back({std::move(chunk_), frame_id_, false, {}, generation_, false});
    // A moved-from vector's contents are unspecified, so it is cleared before the next use.
    chunk_.clear();
}

}  // namespace tidewire::session
