// The transports' descriptors: the core's owning UniqueFd, and duplicates of one.
#pragma once

#include "core/common/unique_fd.h"

namespace tidewire::transport {

using tidewire::UniqueFd;

// A close-on-exec duplicate of `fd`; an empty UniqueFd (and errno set) on failure.
UniqueFd duplicate_fd(int fd);

}  // namespace tidewire::transport
