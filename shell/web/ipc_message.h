// Reading one /ipc call from the text a page sent. The parse is limited in
// nesting depth, so a hostile message can neither exhaust the stack nor make
// later copies and destruction of the tree recurse without bound.
//
// Threads: any; pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "core/common/json.h"

namespace tidewire::web {

// Deepest nesting of arrays and objects a message may have. Every command's
// arguments need fewer than ten levels.
inline constexpr std::size_t kMaxMessageDepth = 64;

struct IpcCall {
    Json id;
    std::string cmd;
    Json args;  // an object; absent or null arguments become {}
};

// A message that is not a call: the error text to answer, and the id when
// one could be read (null otherwise).
struct IpcRefusal {
    Json id;
    std::string text;
};

std::variant<IpcCall, IpcRefusal> read_ipc_call(std::string_view text, std::size_t max_depth = kMaxMessageDepth);

// Parses JSON text whose arrays and objects nest at most `max_depth` levels.
// Sets `too_deep` and answers a discarded value when the limit is passed;
// answers a discarded value for text that is not JSON.
Json parse_depth_limited(std::string_view text, std::size_t max_depth, bool& too_deep);

}  // namespace tidewire::web
