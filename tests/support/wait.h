// Waiting in tests for what another thread or process does in a moment.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tidewire::test_support {

// Polls `done` until it holds (true) or `limit` passes (false). The default is
// generous so that a loaded machine passes.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace tidewire::test_support
