// theme.json: the current theme's background and text colours, kept so the
// splash window can be painted before the interface has loaded any style.
// Threads: main command thread (inline commands).
#pragma once

#include <string>

#include "core/common/json.h"

namespace tidewire::app {

inline constexpr const char* kSplashDefaultBg = "#ffffff";
inline constexpr const char* kSplashDefaultFg = "#1d1d1f";

// Stores {"theme","bg","fg"} as given. Never fails: problems are logged.
void theme_change(const std::string& name, const std::string& bg, const std::string& fg);

// {"bg","fg"} from theme.json, each replaced by its default unless it is
// "#" and six hexadecimal digits.
Json splash_colors();

bool is_hex_colour(const Json& value);

}  // namespace tidewire::app
