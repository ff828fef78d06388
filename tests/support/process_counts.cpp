/*
 * Counts entries below /proc/self, where Linux lists one per open descriptor and one per thread.
 * Errors end a count early instead of throwing, so an unreadable directory gives 0.
 */
#include "tests/support/process_counts.h"

#include <filesystem>
#include <fstream>

namespace tidewire::test_support {
namespace {

std::size_t count_entries(const char* dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

}  // namespace

std::size_t open_fd_count() { return count_entries("/proc/self/fd"); }
std::size_t thread_count() { return count_entries("/proc/self/task"); }

std::size_t threads_named(const std::string& name) {
    std::size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string line;
        // A thread may end between the listing and this read; getline then fails and it is
        // skipped.
        if (std::getline(comm, line) && line == name) ++n;
    }
    return n;
}

}  // namespace tidewire::test_support
