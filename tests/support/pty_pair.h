// Two linked pseudo-terminals made by a socat child process, owned by the test
// and torn down with it.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/common/unique_fd.h"

namespace tidewire::test_support {

// Open `port()` as the serial port and talk to it through `device()`, as the
// device would.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ready() const { return ready_; }
    const std::string& port() const { return port_; }
    const std::string& device() const { return device_; }
    // Ends socat: both pseudo-terminals lose their far side, as when a USB
    // adapter is pulled.
    void unplug();

private:
    std::string dir_, port_, device_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Opens a pseudo-terminal's far side without making it the controlling
// terminal, non-blocking; an empty UniqueFd on failure.
UniqueFd open_terminal(const std::string& path);

}  // namespace tidewire::test_support
