// The application-wide receive framing configuration. Written by the inline
// `serial_configure_framing` command; read by the session's reader, whose
// framer adopts a changed configuration at its next event.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/common/result.h"
#include "core/session/frame_rule.h"

namespace tidewire::session {

struct FramingSettings {
    FrameRule rule;
    std::uint64_t timeout_ms = 100;
    std::uint64_t generation = 0;
};

class FramingConfig {
public:
    // Fails with `error.serial.framing` (timeout outside 1..60000) or
    // `error.serial.frameRule` (rule outside its limits), both with the timeout
    // as detail, and then changes nothing. A generation older than the stored
    // one is a late call from an earlier configuration: ignored, and a success.
    Status configure(std::uint64_t timeout_ms, FrameRule rule, std::uint64_t generation);

    FramingSettings get() const;

    // Runs `fn(const FramingSettings&)` under the lock (the reader compares
    // against its framer without copying the rule each time).
    template <class Fn>
    void inspect(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        fn(settings_);
    }

private:
    mutable std::mutex mutex_;
    FramingSettings settings_;
};

}  // namespace tidewire::session
