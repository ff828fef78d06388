/*
 * Compares ObjectEnds with a plain scan from one "{" to its closing "}". compute reads the whole
 * text once, then end_of is asked at every "{", including those within strings, where the scan
 * also starts as if outside a string. Both hand-written and random texts go through this
 * comparison.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/wave/object_ends.h"

using tidewire::wave::ObjectEnds;

namespace {

// The object scan done the plain way: from the "{" at `open` to its closing "}".
std::size_t reference_end(const std::string& data, std::size_t open) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (std::size_t i = open; i < data.size(); ++i) {
        char c = data[i];
        // A backslash hides only the next character: in {"\\"}"} the string ends at the second
        // quote and the first "}" closes the object.
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return ObjectEnds::npos;
}

void expect_same_as_reference(const std::string& data) {
    ObjectEnds ends;
    ends.compute(data);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '{') continue;
        ASSERT_EQ(ends.end_of(i), reference_end(data, i)) << "open at " << i << " in " << data;
    }
}

TEST(ObjectEnds, HandWrittenCases) {
    for (const char* text : {R"({"a":1})", R"({ {} )", R"({"}"})", R"({"\"}"})", R"({"\\"}"})",
                             R"({"{"{"{"}})", R"(x{"a\{":"}{"}{}})", R"({\"}"})", "{{{{", "}}{}}{"}) {
        SCOPED_TRACE(text);
        expect_same_as_reference(text);
    }
}

TEST(ObjectEnds, MatchesThePlainScanOnRandomText) {
    const char alphabet[] = {'{', '}', '"', '\\', 'a'};
    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        std::uniform_int_distribution<int> len(0, 60), pick(0, 4);
        std::string s;
        for (int n = len(rng); n > 0; --n) s.push_back(alphabet[pick(rng)]);
        expect_same_as_reference(s);
        // An ASSERT in the helper leaves only the helper, so the loop has to stop itself.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
