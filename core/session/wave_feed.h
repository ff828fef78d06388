// What the session's reader needs from the waveform store: a per-connection
// reset and the received bytes. Implementations are thread-safe: the reader
// thread and the commands that open a connection both call them.
#pragma once

#include <cstdint>
#include <span>

namespace tidewire::session {

class WaveFeed {
public:
    virtual ~WaveFeed() = default;
    // Forget per-connection parsing state; channels and samples stay.
    virtual void reset_for_connection() = 0;
    // Parses and stores `bytes`; true when the store changed.
    virtual bool ingest(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace tidewire::session
