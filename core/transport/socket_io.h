// Small POSIX socket helpers shared by the TCP and UDP links.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <span>

#include "core/common/result.h"
#include "core/transport/transport.h"

namespace tidewire::transport {

// The receive wait of every socket a reader reads directly.
inline constexpr std::chrono::milliseconds kReceiveWait{20};
// A TCP send that makes no progress for this long fails, so a peer that stops
// reading cannot hold a writer (and with it a close) forever.
inline constexpr std::chrono::seconds kSendStallLimit{5};

bool set_receive_timeout(int fd, std::chrono::milliseconds wait);
bool set_no_delay(int fd);

// The read result of a recv/recvfrom call that returned `n` (errno `err`).
// Zero bytes is the end of the stream.
ReadResult receive_result(ssize_t n, int err);

// Sends every byte on a connected socket; `error.serial.io` with the system's
// text on failure, "Connection timed out" after kSendStallLimit without progress.
Status send_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace tidewire::transport
