// Writing a whole buffer to a descriptor.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace tidewire {

// Writes all `size` bytes at `data` to `fd`, through interruptions and short
// writes. Answers 0, or the errno value of the failure (EIO when the
// descriptor takes nothing).
inline int write_all_fd(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace tidewire
