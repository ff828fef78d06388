/*
 * Duplicates descriptors with close-on-exec set in the same step, leaving no inheritable moment.
 */
#include "core/transport/unique_fd.h"

#include <fcntl.h>

namespace tidewire::transport {

UniqueFd duplicate_fd(int fd) { return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

}  // namespace tidewire::transport
