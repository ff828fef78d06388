// Feeds arbitrary bytes through the framer under a rule chosen by the input,
// in input-chosen chunks and clock steps, and checks that no byte is lost,
// duplicated or misdescribed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "core/session/framer.h"

using namespace tidewire::session;

namespace {

// Cursor over the fuzz input. Once the bytes run out, take() returns 0, so choosing a rule always
// completes even on empty input.
struct Input {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t take() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // The result may be shorter than count when the input ends, so the caller adds chunk.size() to
    // its total, not the length it asked for.
    std::vector<std::uint8_t> take_bytes(std::size_t count) {
        std::vector<std::uint8_t> out;
        while (count-- > 0 && n > 0) out.push_back(take());
        return out;
    }
};

FrameRule pick_rule(Input& in) {
    switch (in.take() % 4) {
        case 0: return FrameRule::timeout();
        case 1: {
            auto head = in.take_bytes(in.take() % 4);
            auto tail = in.take_bytes(in.take() % 4);
            // A delimiter rule built here always has at least one marker byte; two empty ones
            // become a newline tail.
            if (head.empty() && tail.empty()) tail.push_back(0x0A);
            return FrameRule::delimiter(std::move(head), std::move(tail));
        }
        case 2: return FrameRule::fixed(1 + in.take() % 40);
        default: {
            std::uint32_t offset = in.take() % 8;
            std::uint8_t widths[] = {1, 2, 4};
            std::uint8_t width = widths[in.take() % 3];
            bool big = in.take() & 1;
            // The byte is reread as signed, so the adjustment spans -128 to 127; 0xFF gives -1.
            std::int32_t adjust = static_cast<std::int8_t>(in.take());
            return FrameRule::length_field(offset, width, big, adjust);
        }
    }
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    std::atomic<std::uint64_t> ids{0};
    Framer framer(ids);
    framer.set_rule(pick_rule(in), std::chrono::milliseconds(10));
    auto now = Framer::Clock::time_point{};

    std::size_t fed = 0, seen = 0;
    std::map<std::uint64_t, bool> open;  // frames with pieces out and no end yet
    // Checks each item against its kind and adds its bytes to seen. Whole frames must have lengths
    // that sum to the data; a partial piece must carry bytes and marks its id as open; what
    // remains is an end marker, which carries none and must close an id that is open.
    auto account = [&](const ReceiveItems& items) {
        for (const auto& it : items) {
            seen += it.data.size();
            if (it.is_frames()) {
                std::size_t sum = 0;
                for (auto len : it.frames) sum += len;
                check(sum == it.data.size() && !it.frame_end);
            } else if (it.is_partial()) {
                check(!it.data.empty() && !it.idle);
                open[it.frame_id] = true;
            } else {
                check(it.data.empty() && open.erase(it.frame_id) == 1);
            }
        }
        // Frames may not interleave: after each batch at most one is still unfinished.
        check(open.size() <= 1);
    };

    while (in.n > 0) {
        // One byte picks the step. Below 200 feeds up to op % 64 bytes, 200 to 239 moves the clock
        // by 0 to 39 ms around the 10 ms timeout (215 adds 15 ms), and the rest flush.
        std::uint8_t op = in.take();
        if (op < 200) {
            auto chunk = in.take_bytes(op % 64);
            fed += chunk.size();
            account(framer.feed(chunk, now));
        } else if (op < 240) {
            now += std::chrono::milliseconds(op - 200);
            account(framer.idle_check(now));
        } else {
            account(framer.flush());
        }
    }
    // Bytes may still be held back here, so the totals are compared only after a last flush.
    account(framer.flush());
    check(seen == fed && open.empty() && !framer.frame_open());
    return 0;
}
