// Plain loopback measurements that need no Tidewire: the TCP limit of this
// machine, and how fast the simulator alone can stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tidewire::bench {

struct Throughput {
    std::uint64_t bytes = 0;
    double seconds = 0;
    double per_second() const { return seconds > 0 ? static_cast<double>(bytes) / seconds : 0; }
};

// One thread writes 64 KiB blocks into a loopback TCP connection, another
// reads it in 1 MiB reads, for `duration`.
Throughput raw_loopback(std::chrono::milliseconds duration);

// Connects to a stream server on 127.0.0.1:`port` and reads everything for
// `duration`; `sample` receives the first bytes (up to its capacity) for checking.
Throughput drain_tcp(std::uint16_t port, std::chrono::milliseconds duration, std::string* sample);

}  // namespace tidewire::bench
