// Short builders for expected receive items in test tables.
#pragma once

#include <initializer_list>

#include "core/session/receive_item.h"

namespace tidewire::session::testing {

using Bytes = std::vector<std::uint8_t>;

// The lengths must add up to the data size; id is that of the last frame, so three frames from 0
// carry 2.
inline ReceiveItem frames_item(Bytes data, std::uint64_t id, std::vector<std::uint32_t> lengths, bool idle = false,
                               std::uint64_t gen = 0) {
    return {std::move(data), id, false, std::move(lengths), gen, idle};
}
inline ReceiveItem partial(Bytes data, std::uint64_t id, std::uint64_t gen = 0) {
    return {std::move(data), id, false, {}, gen, false};
}
// The true flag sets an end marker apart from a piece; it carries no data of its own.
inline ReceiveItem end_marker(std::uint64_t id, bool idle, std::uint64_t gen = 0) {
    return {{}, id, true, {}, gen, idle};
}

}  // namespace tidewire::session::testing
