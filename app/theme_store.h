// theme.json: the current theme's background and text colours, kept so the
// splash window can be painted before the interface has loaded any style.
// Threads: main command thread (inline commands).
#pragma once

#include <string>

#include "core/common/json.h"
#include "core/common/result.h"

namespace tidewire::app {

inline constexpr const char* kSplashDefaultBg = "#ffffff";
inline constexpr const char* kSplashDefaultFg = "#1d1d1f";

// What a theme record needs: an id such as "dark" and two colour texts
// (normally "#" and six hexadecimal digits). Longer texts are refused.
inline constexpr std::size_t kThemeNameLimit = 64;
inline constexpr std::size_t kThemeColourLimit = 64;
// A theme.json larger than this is not read (the splash takes the defaults).
inline constexpr std::size_t kThemeFileLimit = 4096;

// Stores {"theme","bg","fg"} as given. Fails with error.theme.record (detail
// names the field and the limit) when a text is longer than its limit, and
// then writes nothing; a failed write is only logged.
Status theme_change(const std::string& name, const std::string& bg, const std::string& fg);

// {"bg","fg"} from theme.json, each replaced by its default unless it is
// "#" and six hexadecimal digits. Reads at most kThemeFileLimit bytes.
Json splash_colors();

bool is_hex_colour(const Json& value);

}  // namespace tidewire::app
