// Version order, manifest reading and release addresses.
#include <gtest/gtest.h>

#include "app/update/config.h"
#include "app/update/manifest.h"
#include "app/update/version.h"

using namespace tidewire::update;

namespace {

// Reduces the comparison to -1, 0 or 1, so the tables can state exact results while
// compare_versions is held only to the sign.
int cmp(const char* a, const char* b) {
    auto x = parse_version(a);
    auto y = parse_version(b);
    EXPECT_TRUE(x && y) << a << " / " << b;
    int c = compare_versions(*x, *y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TEST(VersionOrder, ComparesNumbersNotText) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Missing parts count as zero, so 1.7 equals 1.7.0, while a leading v, leading zeros and build
    // data after a plus change nothing. A pre-release comes before its release. Its parts compare
    // as numbers where both are numbers, which puts rc.2 before rc.10; a number comes before a
    // word, and a longer list after its own prefix.
    const Case cases[] = {
        {"1.6.1", "1.6.1", 0},
        {"1.10.0", "1.9.0", 1},
        {"1.6.10", "1.6.9", 1},
        {"2.0.0", "1.99.99", 1},
        {"1.6.0", "1.6.1", -1},
        {"v1.7.0", "1.7.0", 0},
        {"1.7", "1.7.0", 0},
        {"1.7.0.1", "1.7.0", 1},
        {"1.7.0-rc.1", "1.7.0", -1},
        {"1.7.0-rc.2", "1.7.0-rc.10", -1},
        {"1.7.0-alpha", "1.7.0-alpha.1", -1},
        {"1.7.0-1", "1.7.0-beta", -1},
        {"1.7.0+build.5", "1.7.0", 0},
        {"01.007.0", "1.7.0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(VersionOrder, RejectsTextThatIsNoVersion) {
    // Empty parts are refused wherever they occur, also after the minus or plus, and blanks are
    // not trimmed. The 19-digit number would fit in 64 bits but is refused all the same, so the
    // limit on a part is tighter than that.
    for (const char* bad : {"", "v", "latest", "1..2", "1.2.", "1.x", "1.2-", "1.2-a..b", "1.2+", " 1.2", "1.2 ",
                            "1234567890123456789.0"}) {
        EXPECT_FALSE(parse_version(bad)) << '"' << bad << '"';
    }
}

TEST(Manifest, ReadsVersionNotesDateAndPlatforms) {
    auto m = parse_manifest(R"({"version":"v1.7.0","notes":"Faster charts","pub_date":"2026-12-01T10:00:00Z",
        "platforms":{"linux-x86_64":{"signature":"c2ln","url":"https://x.example/a.AppImage"},
                     "windows-x86_64":{"url":"https://x.example/a.exe"}}})");
    ASSERT_TRUE(m.ok()) << m.error().detail;
    // The manifest says "v1.7.0"; the leading v is dropped on reading.
    EXPECT_EQ(m->version, "1.7.0");
    EXPECT_EQ(m->notes, "Faster charts");
    EXPECT_EQ(m->date, "2026-12-01T10:00:00Z");
    // The names are alternatives: the manifest has no entry for the first, so the second one
    // supplies the package.
    auto pkg = find_package(m.value(), {"linux-x86_64-appimage", "linux-x86_64"});
    ASSERT_TRUE(pkg.ok());
    EXPECT_EQ(pkg->url, "https://x.example/a.AppImage");
    // A broken entry is only an error for the build that needs it.
    auto win = find_package(m.value(), {"windows-x86_64"});
    // The Windows entry has an address but no signature. Parsing the manifest accepted it, and the
    // error comes only when that package is looked up.
    ASSERT_FALSE(win.ok());
    EXPECT_NE(win.error().detail.find("invalid release JSON"), std::string::npos);
    auto missing = find_package(m.value(), {"linux-aarch64"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().detail, "release JSON is missing platform linux-aarch64");
}

TEST(Manifest, MalformedDocumentsAreReleaseJsonErrors) {
    // The last two literals have no comma between them, so they join into one case: a valid
    // document followed by stray text.
    const char* cases[] = {
        "",
        "not json",
        "[1,2]",
        R"({"notes":"x","platforms":{}})",
        R"({"version":170,"platforms":{}})",
        R"({"version":"soon","platforms":{}})",
        R"({"version":"1.7.0","notes":5,"platforms":{}})",
        R"({"version":"1.7.0","pub_date":[],"platforms":{}})",
        R"({"version":"1.7.0"})",
        R"({"version":"1.7.0","platforms":[]})",
        R"({"version":"1.7.0","platforms":{}})"
        "trailing",
    };
    for (const char* text : cases) {
        auto m = parse_manifest(text);
        ASSERT_FALSE(m.ok()) << text;
        EXPECT_EQ(m.error().code, "error.update");
        EXPECT_TRUE(m.error().detail.starts_with("invalid release JSON: ")) << m.error().detail;
    }
    // Optional fields may be null or absent.
    auto ok = parse_manifest(R"({"version":"1.7.0","notes":null,"platforms":{}})");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->notes, "");
}

TEST(ReleaseAddress, EncodesTheVersionAndAcceptsOnlyThePage) {
    const std::string page = "https://tidewire.app/releases";
    EXPECT_EQ(release_url(page, "1.7.0"), page + "/tag/v1.7.0");
    // Characters with a meaning in an address are escaped, so a version cannot add a path segment,
    // a query or a fragment: the slash becomes %2F, the question mark %3F and the hash sign %23.
    EXPECT_EQ(release_url(page, "1.7.0-rc 1/x?y#z"), page + "/tag/v1.7.0-rc%201%2Fx%3Fy%23z");
    // Escaping works byte by byte, so the two UTF-8 bytes C3 A9 of one letter become %C3%A9.
    EXPECT_EQ(release_url(page, "1.7.0+\xC3\xA9"), page + "/tag/v1.7.0%2B%C3%A9");
    EXPECT_TRUE(is_release_address(page, page));
    EXPECT_TRUE(is_release_address(page, page + "/tag/v1.7.0"));
    // This address begins with the page's own text, so a plain prefix test would accept it; what
    // follows the page has to be checked as well.
    EXPECT_FALSE(is_release_address(page, page + ".evil.example/"));
    EXPECT_FALSE(is_release_address(page, "https://evil.example/releases"));
    EXPECT_FALSE(is_release_address(page, "file:///etc/passwd"));
}

}  // namespace
