// The update check and in-place installation.
//
// `check` reads the release manifest and keeps the offer when its version is
// newer than the running one (never an equal or older one). `install` works
// on the kept offer only: an "appimage" build downloads the package next to
// the running AppImage, verifies its minisign signature against the built-in
// key, and only then puts it in place; other builds open the release page.
// Every failure is `error.update` with a detail that names its cause.
//
// Threads: `check` and `install` run on blocking-pool threads and may overlap;
// the kept offer is guarded by a mutex, and only one install runs at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "app/update/config.h"
#include "app/update/http_client.h"
#include "app/update/manifest.h"
#include "core/common/json.h"
#include "core/common/result.h"

namespace tidewire::update {

inline constexpr std::size_t kManifestLimit = 1 << 20;      // 1 MiB
inline constexpr std::uint64_t kPackageLimit = 2ULL << 30;  // 2 GiB

struct Offer {
    std::string version;
    std::string notes;
    std::string date;
    std::string url;  // the release page of this version
    std::optional<PlatformPackage> package;
};

class Updater {
public:
    // How install opens a release page (the desktop's browser by default).
    using Opener = std::function<Status(const std::string& url)>;

    explicit Updater(UpdateConfig config, Opener opener = open_default);

    const UpdateConfig& config() const { return config_; }

    // null when nothing newer is offered, else {"version","notes","date","url"}.
    Result<Json> check();

    // Installs the kept offer. `progress` is called when the download starts
    // and then at most every 100 ms and at its end.
    Status install(const ProgressFn& progress);

private:
    static Status open_default(const std::string& url);
    Status install_appimage(const Offer& offer, const ProgressFn& progress);

    const UpdateConfig config_;
    const Opener opener_;
    std::mutex mutex_;
    std::optional<Offer> offer_;
    std::atomic<bool> installing_{false};
};

}  // namespace tidewire::update
