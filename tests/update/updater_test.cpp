// The update check and the AppImage installation against a local server that
// serves manifests and packages signed with a key made in the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "app/update/updater.h"
#include "local_server.h"
#include "test_key.h"

using namespace tidewire;
using namespace tidewire::update;
using tidewire::testing::Answer;
using tidewire::testing::LocalServer;
using tidewire::testing::TestKey;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty string, so
// comparing with known content also catches a file that has vanished.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Describes a release with a single platform entry, linux-x86_64. The configuration below asks for
// linux-x86_64-appimage first, so a successful check of an AppImage build has to fall back to the
// second key. The notes and the date are fixed because the version test compares the whole offer
// with them.
std::string manifest(const std::string& version, const std::string& package_url, const std::string& signature) {
    Json platforms = Json::object();
    platforms["linux-x86_64"] = Json{{"signature", signature}, {"url", package_url}};
    return Json{{"version", version},
                {"notes", "Faster charts"},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", platforms}}
        .dump();
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own server,
// signing key, folder and old AppImage, and hit counts begin at zero. A test sets the answers with
// publish() or server.set(), runs check() on an updater made from config(), and then install(),
// which works from the offer that the check left behind.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal. The path is copied into folder before the array goes out of
        // scope.
        char templ[] = "/tmp/tw-update-XXXXXX";
        folder = mkdtemp(templ);
        appimage = folder / "Tidewire.AppImage";
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before the permissions are set and before a test reads the file.
        std::ofstream(appimage, std::ios::binary) << old_content;
        // The install test expects the same mode on the file that takes this one's place.
        fs::permissions(appimage, fs::perms(0755));
    }
    void TearDown() override { fs::remove_all(folder); }

    // Reads appimage, so it gives a usable path only after SetUp. Tests change single fields of
    // the returned copy to get a broken or different setup.
    UpdateConfig config(const std::string& distribution = "appimage") {
        UpdateConfig c;
        c.endpoint = server.url("/latest.json");
        c.public_key = key.setting();
        c.distribution = distribution;
        // The version cases are all measured against this number: 1.6.10 is newer, 1.6.1-rc.1 is
        // older.
        c.running_version = "1.6.1";
        c.platform_keys = {"linux-x86_64-appimage", "linux-x86_64"};
        c.appimage = appimage;
        return c;
    }

    // Serves a release whose package is `served` and whose signature is `signature`.
    void publish(const std::string& version, const std::string& signature, Answer package) {
        // The manifest names /pkg whatever that path answers, and the signature is passed apart
        // from the package. A test can therefore pair a good signature with a changed, cut or
        // absent package. A second call puts a new release in place of the first.
        server.set("/latest.json", {200, manifest(version, server.url("/pkg"), signature)});
        server.set("/pkg", std::move(package));
    }

    // Returns bare file names in no particular order. The tests compare the result with a list of
    // one name, so order does not matter and a leftover partial download shows up as an extra
    // entry.
    std::vector<fs::path> folder_entries() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
        return out;
    }

    CommandError error_of(const Status& s) { return s.ok() ? CommandError{} : s.error(); }

    LocalServer server;
    TestKey key;
    fs::path folder, appimage;
    const std::string old_content = "old AppImage";
    // 300012 bytes: byte 1000, which one test changes, and the halfway cut at 150006 both fall
    // inside the run of N.
    const std::string new_content = std::string(300000, 'N') + "new AppImage";
};

// A null result means that the check succeeded and found nothing to offer. Parts compare as
// numbers, so 1.10.0 beats 1.6.1 although it sorts lower as text. Build metadata after a plus sign
// does not make a version newer, and a release candidate comes before its release.
TEST_F(UpdaterTest, OffersOnlyNewerVersions) {
    struct Case {
        const char* version;
        const char* offered;  // nullptr: "latest"
    };
    const Case cases[] = {
        {"1.7.0", "1.7.0"},         {"v1.10.0", "1.10.0"}, {"1.6.10", "1.6.10"},    {"1.6.1", nullptr},
        {"1.6.1+rebuild", nullptr}, {"1.6.0", nullptr},    {"1.6.1-rc.1", nullptr}, {"0.9.9", nullptr},
    };
    for (const auto& c : cases) {
        // A new updater for each case, so no offer from the case before can leak into this one.
        Updater updater(config());
        publish(c.version, key.sign(new_content), {200, new_content});
        auto r = updater.check();
        ASSERT_TRUE(r.ok()) << c.version << ": " << r.error().detail;
        if (!c.offered) {
            EXPECT_TRUE(r->is_null()) << c.version;
            continue;
        }
        // The offer carries the version without the leading v of the manifest, and the release
        // address puts it back: v1.10.0 is offered as 1.10.0 with an address that ends in
        // /tag/v1.10.0.
        EXPECT_EQ(r->dump(), Json({{"version", c.offered},
                                   {"notes", "Faster charts"},
                                   {"date", "2026-12-01T10:00:00Z"},
                                   {"url", std::string(kReleasePage) + "/tag/v" + c.offered}})
                                 .dump());
    }
}

// A check that finds nothing newer must also drop the offer kept from an earlier check. Otherwise
// install() would still fetch 1.7.0; the zero hits on /pkg show that it stops before any download.
TEST_F(UpdaterTest, AnOlderManifestAfterANewerOneWithdrawsTheOffer) {
    Updater updater(config());
    publish("1.7.0", key.sign(new_content), {200, new_content});
    ASSERT_FALSE(updater.check()->is_null());
    publish("1.6.0", key.sign(new_content), {200, new_content});
    ASSERT_TRUE(updater.check()->is_null());
    auto r = updater.install(nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().detail.find("check for updates first"), std::string::npos);
    EXPECT_EQ(server.hits("/pkg"), 0);
    EXPECT_EQ(read_file(appimage), old_content);
}

// Each answer must end in an error with the code error.update and a detail that contains the given
// words. Only a part of the detail is compared, so the text around it may change.
TEST_F(UpdaterTest, CheckFailuresSayWhatWentWrong) {
    struct Case {
        const char* name;
        Answer answer;
        const char* says;
    };
    // The two cases about the platform entry use 1.7.0, which is newer than the running version,
    // so the check has a reason to look at the entry. The redirect loop points /latest.json at
    // itself.
    const Case cases[] = {
        {"not found", {404, "no such file"}, "release JSON request failed with HTTP 404"},
        {"server error", {500, "oops"}, "release JSON request failed with HTTP 500"},
        {"not JSON", {200, "<html>maintenance</html>"}, "invalid release JSON"},
        {"no version", {200, R"({"platforms":{}})"}, "invalid release JSON"},
        {"bad version", {200, R"({"version":"next","platforms":{}})"}, "invalid release JSON"},
        {"no platform",
         {200, R"({"version":"1.7.0","platforms":{}})"},
         "release JSON is missing platform linux-x86_64"},
        {"package over plain HTTP elsewhere",
         {200, manifest("1.7.0", "http://downloads.example.com/a.AppImage", "sig")},
         "package address that is not allowed"},
        {"redirect loop", {302, "", "/latest.json"}, "redirect"},
        {"cut short", Answer(200, manifest("1.7.0", "x", "y")).cut_at(10), "the connection broke off"},
    };
    for (const auto& c : cases) {
        Updater updater(config());
        server.set("/latest.json", c.answer);
        auto r = updater.check();
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().code, "error.update") << c.name;
        EXPECT_NE(r.error().detail.find(c.says), std::string::npos) << c.name << ": " << r.error().detail;
    }
}

// The same manifest without platforms fails for an AppImage build in the test above. A deb build
// installs nothing by itself, so the version alone is enough for an offer.
TEST_F(UpdaterTest, ManualBuildsNeedNoPackageEntry) {
    Updater updater(config("deb"));
    server.set("/latest.json", {200, R"({"version":"1.7.0","platforms":{}})"});
    auto r = updater.check();
    ASSERT_TRUE(r.ok()) << r.error().detail;
    EXPECT_EQ(r.value()["version"], "1.7.0");
}

TEST_F(UpdaterTest, FollowsRedirectsToTheManifest) {
    Updater updater(config());
    publish("1.7.0", key.sign(new_content), {200, new_content});
    server.set("/moved.json", {200, manifest("1.8.0", server.url("/pkg"), key.sign(new_content))});
    // Set after publish(), because it takes the place of the 1.7.0 manifest at the same path.
    // Getting 1.8.0 then proves that the answer came from the redirect's target.
    server.set("/latest.json", {302, "", server.url("/moved.json")});
    auto r = updater.check();
    ASSERT_TRUE(r.ok()) << r.error().detail;
    EXPECT_EQ(r.value()["version"], "1.8.0");
}

TEST_F(UpdaterTest, RefusesUnsafeOrMissingSettings) {
    {
        auto c = config();
        c.endpoint = "http://updates.example.com/latest.json";
        auto r = Updater(c).check();
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().detail.find("only HTTPS"), std::string::npos) << r.error().detail;
    }
    {
        auto c = config();
        c.public_key.clear();
        // An empty public key alone makes the configuration count as not configured, and the zero
        // hits below show that the check then sends no request at all.
        EXPECT_FALSE(c.configured());
        auto r = Updater(c).check();
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().detail.find("not configured"), std::string::npos);
        EXPECT_EQ(server.hits("/latest.json"), 0);
    }
    {
        // Nothing listens on the port of a server that has gone.
        std::string gone;
        {
            LocalServer other;
            gone = other.url("/latest.json");
        }
        auto c = config();
        c.endpoint = gone;
        auto r = Updater(c).check();
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().detail.find("connect"), std::string::npos) << r.error().detail;
    }
}

TEST_F(UpdaterTest, InstallsAVerifiedPackageInPlace) {
    Updater updater(config());
    // The package itself is reached through a redirect with a relative address, so this also
    // covers redirects in the download and not just in the check.
    publish("1.7.0", key.sign(new_content), {302, "", "/real-pkg"});
    server.set("/real-pkg", {200, new_content});
    ASSERT_TRUE(updater.check().ok());

    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> reports;
    auto r = updater.install(
        [&](std::uint64_t done, std::optional<std::uint64_t> total) { reports.emplace_back(done, total); });
    ASSERT_TRUE(r.ok()) << r.error().detail;

    EXPECT_EQ(read_file(appimage), new_content);
    // The mask leaves only the read, write and execute bits, so special bits such as set-user-ID
    // do not take part in the comparison.
    EXPECT_EQ(fs::status(appimage).permissions() & fs::perms::all, fs::perms(0755));
    // The new package took the old file's name, and no temporary file stayed behind.
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"Tidewire.AppImage"});
    ASSERT_GE(reports.size(), 2u);
    // The first report comes with nothing done but the total already known, and the last one has
    // done equal to the total. Between them the count may repeat but must not fall.
    EXPECT_EQ(reports.front(), std::make_pair(std::uint64_t{0}, std::optional<std::uint64_t>(new_content.size())));
    EXPECT_EQ(reports.back(),
              std::make_pair(std::uint64_t{new_content.size()}, std::optional<std::uint64_t>(new_content.size())));
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].first, reports[i - 1].first);
}

TEST_F(UpdaterTest, ProgressWithoutALengthHasNoTotal) {
    Updater updater(config());
    publish("1.7.0", key.sign(new_content), Answer(200, new_content).without_length());
    ASSERT_TRUE(updater.check().ok());
    // Starts with a value, so that the empty total at the end can only have come from a progress
    // report.
    std::optional<std::uint64_t> last_total = 1;
    std::uint64_t last_done = 0;
    ASSERT_TRUE(updater
                    .install([&](std::uint64_t d, std::optional<std::uint64_t> t) {
                        last_done = d;
                        last_total = t;
                    })
                    .ok());
    EXPECT_EQ(last_done, new_content.size());
    EXPECT_EQ(last_total, std::nullopt);
}

TEST_F(UpdaterTest, NothingIsReplacedWhenVerificationOrDownloadFails) {
    TestKey other;
    std::string tampered = new_content;
    // The length stays the same, so only the signature can reveal the change.
    tampered[1000] = 'X';
    std::string sig = key.sign(new_content);
    std::string comment_changed = sig;
    // Both texts have 13 characters, so nothing else in the signature moves. If the signature did
    // not contain the text, find() would return npos and replace() would throw.
    comment_changed.replace(comment_changed.find("file:Tidewire"), 13, "file:Tidewirf");
    Answer truncated = Answer(200, new_content).cut_at(new_content.size() / 2);
    // Without an announced length the client cannot tell that bytes are missing. The half package
    // counts as complete and fails at the signature instead, hence the different message expected
    // below.
    Answer truncated_no_length = truncated.without_length();

    struct Case {
        const char* name;
        std::string signature;
        Answer package;
        const char* says;
    };
    const Case cases[] = {
        {"tampered package", sig, {200, tampered}, "signature verification failed: the package does not match"},
        {"wrong key id", other.sign(new_content), {200, new_content}, "signature was made with key"},
        {"tampered trusted comment", comment_changed, {200, new_content}, "the trusted comment does not match"},
        {"truncated download", sig, truncated, "download interrupted"},
        {"truncated without a length", sig, truncated_no_length, "the package does not match"},
        {"package not found", sig, {404, "gone"}, "package request failed with HTTP 404"},
        {"signature not minisign", "c2lnbmF0dXJl", {200, new_content}, "signature"},
    };
    for (const auto& c : cases) {
        Updater updater(config());
        publish("1.7.0", c.signature, c.package);
        // The check succeeds in every case, since it does not look at the package or verify the
        // signature. The failure has to come from install().
        ASSERT_TRUE(updater.check().ok()) << c.name;
        auto r = updater.install(nullptr);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().code, "error.update");
        EXPECT_NE(r.error().detail.find(c.says), std::string::npos) << c.name << ": " << r.error().detail;
        EXPECT_EQ(read_file(appimage), old_content) << c.name;
        EXPECT_EQ(folder_entries(), std::vector<fs::path>{"Tidewire.AppImage"}) << c.name;
    }
}

TEST_F(UpdaterTest, ManualBuildsOpenTheReleasePageAndDownloadNothing) {
    std::vector<std::string> opened;
    // The second constructor argument opens addresses. Recording them here shows that installing a
    // portable build means opening the page of the offered version once, with the AppImage and
    // /pkg left alone.
    Updater updater(config("portable"), [&](const std::string& url) {
        opened.push_back(url);
        return ok_status();
    });
    publish("1.7.0", key.sign(new_content), {200, new_content});
    ASSERT_TRUE(updater.check().ok());
    ASSERT_TRUE(updater.install(nullptr).ok());
    EXPECT_EQ(opened, std::vector<std::string>{std::string(kReleasePage) + "/tag/v1.7.0"});
    EXPECT_EQ(server.hits("/pkg"), 0);
    EXPECT_EQ(read_file(appimage), old_content);
}

// The missing path does not disturb the check. It stops install() before the download, with a
// message that names the variable the path is expected in.
TEST_F(UpdaterTest, AnAppImageBuildNeedsItsAppImageFile) {
    auto c = config();
    c.appimage.reset();
    Updater updater(c);
    publish("1.7.0", key.sign(new_content), {200, new_content});
    ASSERT_TRUE(updater.check().ok());
    auto r = updater.install(nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().detail.find("$APPIMAGE"), std::string::npos);
    EXPECT_EQ(server.hits("/pkg"), 0);
}

TEST_F(UpdaterTest, AFolderThatCannotBeWrittenStopsBeforeTheDownload) {
    // Nobody, not even root, may create files in /proc.
    auto c = config();
    // This file exists, so the error concerns creating a new file beside it and not a missing
    // AppImage. The zero hits show that the folder is tried before any package bytes are fetched.
    c.appimage = "/proc/self/status";
    Updater updater(c);
    publish("1.7.0", key.sign(new_content), {200, new_content});
    ASSERT_TRUE(updater.check().ok());
    auto r = updater.install(nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().detail.find("cannot write next to"), std::string::npos) << r.error().detail;
    EXPECT_EQ(server.hits("/pkg"), 0);
}

}  // namespace
