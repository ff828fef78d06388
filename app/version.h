/*
 * Provides one version string as a compile-time constant for its includers.
 */
#pragma once

namespace tidewire::app {
inline constexpr const char* kVersion = "1.6.1";
}  // namespace tidewire::app
