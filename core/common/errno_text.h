// The system's message for an errno value ("Connection refused").
#pragma once

#include <string>
#include <system_error>

namespace tidewire {

inline std::string errno_text(int err) { return std::generic_category().message(err); }

}  // namespace tidewire
