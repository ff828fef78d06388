#include "app/update/config.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "app/version.h"
#include "core/common/percent_encode.h"

#ifndef TIDEWIRE_UPDATE_ENDPOINT
#define TIDEWIRE_UPDATE_ENDPOINT ""
#endif
#ifndef TIDEWIRE_UPDATE_PUBKEY
#define TIDEWIRE_UPDATE_PUBKEY ""
#endif
#ifndef TIDEWIRE_DISTRIBUTION
#define TIDEWIRE_DISTRIBUTION "development"
#endif

namespace tidewire::update {

std::string platform_name() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__arm__)
    return "linux-armv7";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__riscv) && __riscv_xlen == 64
    return "linux-riscv64";
#else
    return "linux-unknown";
#endif
}

UpdateConfig build_config() {
    UpdateConfig c;
    c.endpoint = TIDEWIRE_UPDATE_ENDPOINT;
    if (const char* env = std::getenv("TIDEWIRE_UPDATE_ENDPOINT"); env && *env) c.endpoint = env;
    c.public_key = TIDEWIRE_UPDATE_PUBKEY;
    c.distribution = TIDEWIRE_DISTRIBUTION;
    c.running_version = app::kVersion;
    c.platform_keys = {platform_name() + "-appimage", platform_name()};
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && appimage[0] == '/') c.appimage = appimage;
    return c;
}

std::string release_url(const std::string& page, const std::string& version) {
    std::string out = page + "/tag/v";
    append_percent_encoded(out, version,
                           [](unsigned char c) { return std::isalnum(c) || (c != 0 && std::strchr("-_.!~*'()", c)); });
    return out;
}

bool is_release_address(const std::string& page, const std::string& url) {
    return url == page || url.starts_with(page + "/");
}

}  // namespace tidewire::update
