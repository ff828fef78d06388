/*
 * Checks a new receive framing setup before taking the lock, then stores rule, timeout and
 * generation together, so a reader under the same lock never sees half a change.
 */
#include "core/session/framing_config.h"

#include <string>

namespace tidewire::session {

Status FramingConfig::configure(std::uint64_t timeout_ms, FrameRule rule, std::uint64_t generation) {
    if (timeout_ms == 0 || timeout_ms > 60000)
        return CommandError("error.serial.framing", std::to_string(timeout_ms));
    if (!rule_is_valid(rule)) return CommandError("error.serial.frameRule", std::to_string(timeout_ms));
    std::lock_guard lock(mutex_);
    // Equal generations still overwrite: over a stored 5, another 5 is taken and 4 is dropped.
    if (generation < settings_.generation) return ok_status();
    settings_.rule = std::move(rule);
    settings_.timeout_ms = timeout_ms;
    settings_.generation = generation;
    return ok_status();
}

FramingSettings FramingConfig::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

}  // namespace tidewire::session
