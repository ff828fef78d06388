// Finds, for every "{" in a byte buffer, the "}" that closes the JSON object
// it opens: outside strings "{" and "}" count depth; inside a string a
// backslash escapes the next byte and a double quote ends it.
//
// Each "{" is judged on its own (as if the object scan started there), yet
// the whole buffer is walked once: a scan is always in one of three states
// (outside a string, inside, just after a backslash inside), so all scans in
// the same state at the same byte behave alike from there on and are tracked
// together. This keeps a stream of unmatched braces linear instead of
// rescanning to the end of the buffer for each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tidewire::wave {

class ObjectEnds {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Computes the ends for `data`; earlier results are dropped.
    void compute(std::string_view data);

    // Position of the closing "}" for the "{" at `open`, or npos when the
    // object does not end within the data.
    std::size_t end_of(std::size_t open) const { return ends_[open]; }

private:
    // Scans whose depth relative to their own start is equal, as a linked
    // list through `next_` (positions of their opening braces).
    struct Group {
        std::uint32_t head;
        std::uint32_t tail;
    };
    // Groups of the scans in one state; back() is the innermost (depth 1).
    using Stack = std::vector<Group>;

    void merge_into(Stack& into, Stack& from);
    void close_innermost(Stack& outside, std::size_t at);

    std::vector<std::size_t> ends_;
    std::vector<std::uint32_t> next_;
    Stack outside_, inside_, escaped_;
};

}  // namespace tidewire::wave
