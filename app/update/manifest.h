// The release manifest ("latest.json") the update check reads:
//   {"version": "1.7.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"signature": "...", "url": "https://..."}}}
// Errors are `error.update` with a detail naming the release JSON, so the
// interface can tell a bad update source from a network failure.
// Threads: pure functions, any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/update/version.h"
#include "core/common/result.h"

namespace tidewire::update {

struct PlatformPackage {
    std::string url;
    std::string signature;  // minisign signature text, or its base64
};

struct ReleaseManifest {
    std::string version;  // as written, without a leading "v"
    Version parsed;
    std::string notes;
    std::string date;
    // Only well-formed entries; malformed ones are reported when looked up.
    std::map<std::string, PlatformPackage> platforms;
    std::map<std::string, std::string> broken_platforms;  // key -> what is wrong
};

Result<ReleaseManifest> parse_manifest(std::string_view text);

// The package for the first of `keys` the manifest lists.
Result<PlatformPackage> find_package(const ReleaseManifest& manifest, const std::vector<std::string>& keys);

}  // namespace tidewire::update
