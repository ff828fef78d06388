// Replaces a file (the running AppImage) with new content without ever
// leaving a half-written file in its place: the content goes into a
// temporary sibling in the same folder, is checked, takes over the old
// file's permission bits, is flushed to disk, and is then renamed over the
// old file in one step. Whatever fails, the temporary file is deleted and the
// old file is untouched.
// Threads: any thread; blocks on the disk (and on `fill`).
#pragma once

#include <filesystem>
#include <functional>

#include "core/common/result.h"

namespace tidewire::update {

struct Replacement {
    // Writes the new content into the open temporary file.
    std::function<Status(int fd)> fill;
    // Checks the written content (read it through the fd); runs before anything is replaced.
    std::function<Status(int fd)> check;
};

Status replace_file(const std::filesystem::path& target, const Replacement& steps);

}  // namespace tidewire::update
