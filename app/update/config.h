// Where the update check looks and what it trusts, fixed when the program is
// built (CMake cache variables TIDEWIRE_UPDATE_ENDPOINT and
// TIDEWIRE_UPDATE_PUBKEY). The environment variable TIDEWIRE_UPDATE_ENDPOINT
// may point the check at another manifest (a mirror, a test server); the
// public key can never be changed after the build.
// Threads: pure data; `build_config` reads the environment once at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tidewire::update {

// The project's page listing all releases; one release's page is this
// followed by "/tag/v" and the version. The interface uses the same address.
inline constexpr const char* kReleasePage = "https://tidewire.app/releases";

struct UpdateConfig {
    std::string endpoint;         // manifest address
    std::string public_key;       // base64 of the two-line minisign key text
    std::string distribution;     // build kind: "appimage", "deb", "development", ...
    std::string running_version;  // this program's version
    std::string release_page = kReleasePage;
    // Manifest platform keys for this build, most specific first.
    std::vector<std::string> platform_keys;
    // The file to replace for an "appimage" build ($APPIMAGE).
    std::optional<std::filesystem::path> appimage;

    bool configured() const { return !endpoint.empty() && !public_key.empty(); }
    // Builds that cannot replace themselves: "install" opens the release page.
    bool manual() const { return distribution != "appimage"; }
};

// The build's settings with the environment's endpoint override applied.
UpdateConfig build_config();

// "linux-x86_64", "linux-aarch64", ... for the processor this was built for.
std::string platform_name();

// The release page of one version: page + "/tag/v" + the version percent-encoded
// (every character but letters, digits and - _ . ! ~ * ' ( ) is encoded).
std::string release_url(const std::string& page, const std::string& version);

// Only the release page itself or an address below it ("page/...").
bool is_release_address(const std::string& page, const std::string& url);

}  // namespace tidewire::update
