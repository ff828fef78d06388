/*
 * Checks how received bytes become capture text: lossy UTF-8 decoding, the grouping of frames and
 * pieces into lines, and the time stamp. Stamps vary from run to run, so the line test strips them
 * to compare the text and checks the first one separately against the time it passed in.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/capture/text_lines.h"

using namespace tidewire::capture;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string decoded(std::string_view s) {
    std::string out;
    append_utf8_lossy(out, bytes(s));
    return out;
}

// Lines without their stamps, to compare the text.
std::string unstamped(const std::string& text) {
    // Removes the stamp with its trailing space wherever it occurs, and leaves line breaks alone.
    return std::regex_replace(text, std::regex("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "), "");
}

}  // namespace

TEST(Utf8Lossy, ValidTextPassesAndEachInvalidSequenceIsOneReplacement) {
    const std::string fffd = "\xEF\xBF\xBD";
    // The count depends on where a sequence goes wrong. E4 BD is a proper start of a three-byte
    // character, so both bytes share one replacement; ED A0 already fails at its second byte, so
    // ED, A0 and 80 get one each.
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD"},  // 你好
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // an emoji
        {"a\xFF"
         "b",
         "a" + fffd + "b"},         // never valid
        {"\xC0\xAF", fffd + fffd},  // overlong lead
        {"\xE4\xBD"
         "x",
         fffd + "x"},                                     // truncated, one replacement
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"end\xE4", "end" + fffd},                        // cut at the end
        {std::string("nul\0in", 6), std::string("nul\0in", 6)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decoded(in), out) << in;
}

TEST(TextLines, FramesPiecesAndEndsBecomeOneLineEach) {
    TextLines lines;
    std::string out;
    const auto at = WallClock::now();
    // The sizes cut the buffer: 5 bytes are "one\r\n" and 4 are "two\n". Each frame's own ending
    // is replaced by a single newline.
    lines.frames(bytes("one\r\ntwo\n"), std::vector<std::uint32_t>{5, 4}, at, out);
    // Pieces collect in one open line until frame_end(), which also drops the trailing "\r": "thr"
    // and "ee\r" give "three".
    lines.partial(bytes("thr"), at);
    lines.partial(bytes("ee\r"), at);
    lines.frame_end(out);
    lines.frame_end(out);                                                   // no open frame: nothing
    lines.frames(bytes("a\n\nb"), std::vector<std::uint32_t>{4}, at, out);  // inner breaks stay
    EXPECT_EQ(unstamped(out), "one\ntwo\nthree\na\n\nb\n");
    // 15 characters are the bracket, 12 for the clock and the closing "] ".
    EXPECT_EQ(out.substr(0, 15), "[" + clock_text(at) + "] ");
}

TEST(TextLines, ClockTextIsLocalTimeWithMilliseconds) {
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 18;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    // Lets mktime decide about daylight saving, so the hour holds in whatever zone the test runs.
    local.tm_isdst = -1;
    // time_t has whole seconds only, so the milliseconds are added here; 42 must be padded to
    // "042".
    auto at = WallClock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(42);
    EXPECT_EQ(clock_text(at), "09:05:07.042");
}
