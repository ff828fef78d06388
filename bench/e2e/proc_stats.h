// What Linux reports about a running process: CPU time, resident memory and
// bytes written, read from /proc/PID.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace tidewire::bench {

struct ProcSample {
    double cpu_seconds = 0;         // user + system
    std::uint64_t rss_bytes = 0;    // VmRSS
    std::uint64_t peak_rss_bytes = 0;  // VmHWM
    std::uint64_t bytes_written = 0;   // wchar: bytes passed to write-like calls
    bool ok = false;
};

ProcSample sample_process(pid_t pid);

}  // namespace tidewire::bench
