/*
 * Keeps one counter for the whole process, starting at zero.
 */
#include "core/session/frame_ids.h"

namespace tidewire::session {

std::atomic<std::uint64_t>& process_frame_ids() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

}  // namespace tidewire::session
