/*
 * Turns a release manifest into a stored offer and later acts on it. The check publishes the offer
 * under the mutex as its last step; the install takes a private copy and either opens the release
 * page or hands a download step and a signature step to replace_file. Progress reports from the
 * download pass through a throttle that lives only as long as that one installation.
 */
#include "app/update/updater.h"

#include <chrono>

#include "app/update/launch.h"
#include "app/update/minisign.h"
#include "app/update/replace_file.h"
#include "app/update/version.h"

namespace tidewire::update {

namespace {

CommandError fail(std::string detail) { return CommandError("error.update", std::move(detail)); }

// Passes the first report, then at most one every 100 ms; `finish` sends the
// last state when it was held back.
class ThrottledProgress {
public:
    explicit ThrottledProgress(const ProgressFn& out) : out_(out) {}

    // With reports at 0, 40, 100 and 130 ms, those at 0 and 100 go out; the one at 130 is only
    // remembered, for finish to send.
    void report(std::uint64_t done, std::optional<std::uint64_t> total) {
        done_ = done;
        total_ = total;
        auto now = std::chrono::steady_clock::now();
        if (sent_ && now - last_ < std::chrono::milliseconds(100)) return;
        send(now);
    }
    // Compares byte counts only, so a final state that was already sent is not repeated. If no
    // report ever came, it still sends one with 0 bytes.
    void finish() {
        if (!sent_ || sent_done_ != done_) send(std::chrono::steady_clock::now());
    }

private:
    void send(std::chrono::steady_clock::time_point now) {
        sent_ = true;
        last_ = now;
        sent_done_ = done_;
        if (out_) out_(done_, total_);
    }

    // A reference, not a copy: the caller's function must outlive this object.
    const ProgressFn& out_;
    bool sent_ = false;
    std::chrono::steady_clock::time_point last_{};
    std::uint64_t done_ = 0;
    std::uint64_t sent_done_ = 0;
    std::optional<std::uint64_t> total_;
};

}  // namespace

Updater::Updater(UpdateConfig config, Opener opener) : config_(std::move(config)), opener_(std::move(opener)) {}

Status Updater::open_default(const std::string& url) { return open_in_browser(url); }

Result<Json> Updater::check() {
    if (!config_.configured()) return fail("updates are not configured in this build (no endpoint or public key)");
    auto running = parse_version(config_.running_version);
    if (!running) return fail("the running version \"" + config_.running_version + "\" is not a version number");

    auto text = fetch_text(config_.endpoint, "release JSON", kManifestLimit);
    if (!text.ok()) return text.error();
    auto manifest = parse_manifest(text.value());
    if (!manifest.ok()) return manifest.error();

    // Equal versions count as nothing new. The stored offer is dropped here so that a later
    // install cannot use one from an earlier check; the error returns in this function leave it as
    // it was.
    if (compare_versions(manifest->parsed, *running) <= 0) {
        std::lock_guard lock(mutex_);
        offer_.reset();
        return Json(nullptr);
    }

    Offer offer{manifest->version, manifest->notes, manifest->date,
                release_url(config_.release_page, manifest->version), std::nullopt};
    // Manual builds only open the release page, so a manifest without a package for this platform
    // is no error for them.
    if (!config_.manual()) {
        auto package = find_package(manifest.value(), config_.platform_keys);
        if (!package.ok()) return package.error();
        if (auto allowed = check_address(package->url); !allowed.ok()) {
            return fail("release JSON names a package address that is not allowed: " + allowed.error().detail);
        }
        offer.package = package.value();
    }

    // Built before the offer is moved from, and outside the lock, which covers just the
    // assignment.
    Json answer = Json::object();
    answer["version"] = offer.version;
    answer["notes"] = offer.notes;
    answer["date"] = offer.date;
    answer["url"] = offer.url;
    std::lock_guard lock(mutex_);
    offer_ = std::move(offer);
    return answer;
}

Status Updater::install(const ProgressFn& progress) {
    // exchange returns the previous value, so of two overlapping calls only one sees false. The
    // refused call returns before the guard below exists and therefore cannot clear the flag of
    // the running one.
    if (installing_.exchange(true)) return fail("an update is already being installed");
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{installing_};

    // Copied so that the mutex is free during the long download, and so that an overlapping check
    // can replace the stored offer without changing this installation.
    std::optional<Offer> offer;
    {
        std::lock_guard lock(mutex_);
        offer = offer_;
    }
    if (!offer) return fail("no newer release has been found; check for updates first");
    if (config_.manual()) return opener_(offer->url);
    return install_appimage(*offer, progress);
}

Status Updater::install_appimage(const Offer& offer, const ProgressFn& progress) {
    if (!config_.appimage)
        return fail("this AppImage build was not started from an AppImage file ($APPIMAGE is not set)");
    if (!offer.package) return fail("release JSON has no package for this build");
    // Key and signature are read before anything is downloaded.
    auto key = decode_public_key_setting(config_.public_key);
    if (!key.ok()) return key.error();
    auto signature = decode_signature_field(offer.package->signature);
    if (!signature.ok()) return signature.error();

    // The steps below capture this, the key, the signature and the offer by reference. That holds
    // because replace_file runs both before it returns.
    ThrottledProgress throttle(progress);
    Replacement steps{
        [&](int fd) -> Status {
            auto got = download_to_fd(offer.package->url, fd, kPackageLimit,
                                      [&](std::uint64_t d, std::optional<std::uint64_t> t) { throttle.report(d, t); });
            // Sent on success only; after a failed download the last throttled report stands.
            if (got.ok()) throttle.finish();
            return got;
        },
        [&](int fd) { return verify_file(key.value(), signature.value(), fd); },
    };
    return replace_file(*config_.appimage, steps);
}

}  // namespace tidewire::update
