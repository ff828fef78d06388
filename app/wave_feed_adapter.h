// Lets the session's reader feed the application's waveform store: the
// session knows only its small `WaveFeed` interface, the store knows no session.
#pragma once

#include <memory>

#include "core/session/wave_feed.h"
#include "core/wave/store.h"

namespace tidewire::app {

class WaveStoreFeed : public session::WaveFeed {
public:
    explicit WaveStoreFeed(std::shared_ptr<wave::WaveStore> store) : store_(std::move(store)) {}
    void reset_for_connection() override { store_->reset_for_connection(); }
    bool ingest(std::span<const std::uint8_t> bytes) override { return store_->ingest(bytes); }

private:
    std::shared_ptr<wave::WaveStore> store_;
};

}  // namespace tidewire::app
