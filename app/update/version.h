// Release version numbers as the update check compares them: numbers joined by
// dots ("1.6.1", "v1.10.0"), an optional pre-release part after "-" ("1.7.0-rc.2")
// and optional build metadata after "+" (ignored). Components compare as
// numbers, so 1.10.0 is newer than 1.9.0; a missing component counts as 0;
// a pre-release is older than the release of the same numbers.
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewire::update {

struct Version {
    std::vector<std::uint64_t> numbers;  // at least one
    std::vector<std::string> pre;        // pre-release identifiers, empty for a release
};

// Nothing when the text is not a version number.
std::optional<Version> parse_version(std::string_view text);

// Negative when a is older than b, 0 when equal, positive when newer.
int compare_versions(const Version& a, const Version& b);

// The text without a leading "v" or "V".
std::string_view strip_v(std::string_view text);

}  // namespace tidewire::update
