// settings.json: a whole copy of the web view's local storage, written when the
// interface's storage changed and read back when it starts empty. A backup is
// used whole or not at all.
// Threads: main command thread (inline commands).
#pragma once

#include <optional>
#include <string>

#include "core/common/json.h"

namespace tidewire::app {

// Writes the object (all values texts) compactly; an error text on failure,
// in which case the previous settings.json is left as it was.
std::optional<std::string> settings_backup(const Json& data);

// The stored object, or null when there is no usable backup.
Json settings_restore();

// The parsing rule of settings_restore, on a text.
Json parse_settings_backup(const std::string& text);

}  // namespace tidewire::app
