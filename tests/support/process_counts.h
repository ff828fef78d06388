// What this process holds: open descriptors and threads, for tests that check
// that nothing is left behind.
#pragma once

#include <cstddef>
#include <string>

namespace tidewire::test_support {

std::size_t open_fd_count();
std::size_t thread_count();
// Threads with this name (sanitizer runtimes start helper threads of their own
// at any time, so the total is no measure).
std::size_t threads_named(const std::string& name);

}  // namespace tidewire::test_support
