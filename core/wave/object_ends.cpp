#include "core/wave/object_ends.h"

#include <utility>

namespace tidewire::wave {

namespace {
constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
}

void ObjectEnds::merge_into(Stack& into, Stack& from) {
    if (from.empty()) return;
    if (into.size() < from.size()) std::swap(into, from);
    // Align at the innermost group: equal relative depth joins.
    const std::size_t shift = into.size() - from.size();
    for (std::size_t j = 0; j < from.size(); ++j) {
        Group& a = into[shift + j];
        const Group& b = from[j];
        next_[a.tail] = b.head;
        a.tail = b.tail;
    }
    from.clear();
}

void ObjectEnds::close_innermost(Stack& outside, std::size_t at) {
    if (outside.empty()) return;
    for (std::uint32_t p = outside.back().head; p != kNone; p = next_[p]) ends_[p] = at;
    outside.pop_back();
}

void ObjectEnds::compute(std::string_view data) {
    ends_.assign(data.size(), npos);
    next_.assign(data.size(), kNone);
    outside_.clear();
    inside_.clear();
    escaped_.clear();
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c != '{' && c != '}' && c != '"' && c != '\\') {
            // An ordinary byte: only a scan just after a backslash changes state.
            if (!escaped_.empty()) merge_into(inside_, escaped_);
            continue;
        }
        switch (c) {
            case '{': {
                // Every "{" starts its own scan, outside a string; the scans
                // already outside go one level deeper.
                auto pos = static_cast<std::uint32_t>(i);
                outside_.push_back({pos, pos});
                merge_into(inside_, escaped_);
                break;
            }
            case '}':
                close_innermost(outside_, i);
                merge_into(inside_, escaped_);
                break;
            case '"':
                // Outside -> inside, inside -> outside, escaped -> inside.
                std::swap(outside_, inside_);
                merge_into(inside_, escaped_);
                break;
            case '\\':
                // Inside -> escaped, escaped -> inside (the backslash was skipped).
                std::swap(inside_, escaped_);
                break;
            default:
                break;
        }
    }
}

}  // namespace tidewire::wave
