// The process-wide frame-id counter: every new receive frame takes the current
// value and increments it, so ids never repeat while the program runs, across
// all sessions.
#pragma once

#include <atomic>
#include <cstdint>

namespace tidewire::session {

std::atomic<std::uint64_t>& process_frame_ids();

}  // namespace tidewire::session
