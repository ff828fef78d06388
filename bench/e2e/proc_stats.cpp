/*
 * Takes one snapshot of a process from three files under /proc/PID: CPU ticks from stat, memory
 * from status and the written bytes from io. A stat text without a ")" ends the sample early with
 * ok still false, while a value missing from the other two files just stays at zero.
 */
#include "bench/e2e/proc_stats.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tidewire::bench {

namespace {

// The kernel reports these values in kB, so "VmRSS:    2048 kB" gives 2097152; stoull skips the
// padding and stops at the unit.
std::uint64_t status_kib(const std::string& status, const std::string& key) {
    const auto at = status.find(key + ":");
    if (at == std::string::npos) return 0;
    return std::stoull(status.substr(at + key.size() + 1)) * 1024;
}

}  // namespace

ProcSample sample_process(pid_t pid) {
    ProcSample s;
    const std::string dir = "/proc/" + std::to_string(pid) + "/";

    std::ifstream stat_file(dir + "stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
    // Fields after the command name (which may hold spaces) start after ")".
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return s;
    // Skipping ") " makes the first token field 3, hence the loop starting at 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    s.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));

    std::ifstream status_file(dir + "status");
    const std::string status((std::istreambuf_iterator<char>(status_file)), {});
    s.rss_bytes = status_kib(status, "VmRSS");
    s.peak_rss_bytes = status_kib(status, "VmHWM");

    std::ifstream io(dir + "io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") s.bytes_written = value;
    s.ok = true;
    return s;
}

}  // namespace tidewire::bench
