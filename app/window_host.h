// The windows a host shows (the desktop host has "main" and "splash"; the serve
// host has none). `app_ready` and the splash reaper reach them through this.
// Threads: every operation may be called from any thread; implementations
// marshal to their UI thread and never block it.
#pragma once

#include <string>
#include <vector>

#include "core/common/result.h"

namespace tidewire::app {

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Labels of the open web-view windows, in creation order.
    virtual std::vector<std::string> labels() = 0;
    virtual Status show(const std::string& label) = 0;
    virtual Status focus(const std::string& label) = 0;
    virtual Status close(const std::string& label) = 0;
};

// ["main", "splash"]
std::string format_labels(const std::vector<std::string>& labels);

}  // namespace tidewire::app
