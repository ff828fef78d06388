// The frame reader against a plain reference: parse with nlohmann::json, then
// apply the frame rules to the document. Both must agree on every input,
// valid or broken, that lies within what the reference can represent.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

#include "core/common/json.h"
#include "core/wave/json_frame.h"
#include "core/wave/number_reader.h"

using namespace tidewire;
using namespace tidewire::wave;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bytes below 0x80 pass unchanged and the others become two bytes: 0xE9 gives 0xC0 | 3 = 0xC3,
// then 0x80 | 0x29 = 0xA9. The step is needed because nlohmann::json accepts only UTF-8 and would
// refuse a raw 0xE9 as broken text.
std::string latin1_to_utf8(std::string_view in) {
    std::string out;
    for (char ch : in) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Texts here hold only ASCII and Latin-1 characters (the generator makes no
// other escapes), so trimming the ASCII/Latin-1 white space is the whole rule.
double ref_text_number(const std::string& utf8) {
    // Back to one byte per character, joining each two-byte sequence: 0xC2 0xA0 gives (2 << 6) |
    // 0x20 = 0xA0. A no-break space is then a single byte that the trimming can drop.
    std::string latin1;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            latin1.push_back(static_cast<char>(c));
        } else {
            latin1.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
        }
    }
    std::string_view t = trim_white_space(latin1);
    for (char c : t) {
        if (static_cast<unsigned char>(c) >= 0x80) return kNaN;
    }
    return read_number(t);
}

// Appends the text JavaScript's String() gives for a value. Null adds nothing and nested arrays
// are joined flat, so [1,[2,null]] becomes "1,2," with the comma kept before the empty last
// element.
void ref_text(const Json& v, std::string& out) {
    if (v.is_null()) return;
    if (v.is_boolean()) out += v.get<bool>() ? "true" : "false";
    else if (v.is_number_unsigned()) out += std::to_string(v.get<std::uint64_t>());
    else if (v.is_number_integer()) out += std::to_string(v.get<std::int64_t>());
    else if (v.is_number_float()) {
        char buf[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, which fits well within 64 bytes.
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
        out.append(buf, r.ptr);
    } else if (v.is_string()) out += v.get<std::string>();
    else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out.push_back(',');
            ref_text(v[i], out);
        }
    } else out += "[object Object]";
}

// Follows JavaScript's Number(): null is 0 and true is 1, while an array goes through its text. So
// [] reads "" and gives 0, [5] gives 5, and [1,2] reads "1,2" and gives NaN.
double ref_number(const Json& v) {
    if (v.is_null()) return 0;
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return ref_text_number(v.get<std::string>());
    if (v.is_array()) {
        std::string t;
        ref_text(v, t);
        return ref_text_number(t);
    }
    // Only objects get this far. Their NaN makes reference_frame refuse the whole frame.
    return kNaN;
}

// Numbers beyond the double range are the one thing the reference refuses
// while JSON.parse takes them (as infinities); such inputs are left out.
bool reference_overflows(std::string_view latin1) {
    // Id 406 is the library's error for a number out of range. Its handler has to stand before the
    // one for the base class exception. Plain syntax errors end in false, so broken texts are
    // still compared.
    try {
        Json parsed = Json::parse(latin1_to_utf8(latin1));
        (void)parsed;
    } catch (const Json::out_of_range& e) {
        return e.id == 406;
    } catch (const Json::exception&) {
    }
    return false;
}

std::optional<WaveFrame> reference_frame(std::string_view latin1) {
    // The last argument turns exceptions off: broken text comes back as a discarded value and,
    // like a top level that is no object, means no frame.
    Json v = Json::parse(latin1_to_utf8(latin1), nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    WaveFrame f;
    auto numbers = [&](const Json& a) {
        for (const Json& e : a) f.values.push_back(ref_number(e));
    };
    // The first member that holds a usable type wins, in the order "v", "values", "ch". A member
    // of another type is passed over: {"v":1,"ch":[2]} takes its value from "ch".
    if (auto it = v.find("v"); it != v.end() && it->is_array()) numbers(*it);
    else if (auto it2 = v.find("values"); it2 != v.end() && it2->is_array()) numbers(*it2);
    else if (auto ch = v.find("ch"); ch != v.end() && ch->is_array()) {
        numbers(*ch);
        // For "ch" the keys are set even when the list is empty, whereas "v" and "values" leave
        // them unset. The comparison in same() tells these two states apart.
        f.keys.emplace();
        for (std::size_t i = 0; i < ch->size(); ++i) f.keys->push_back(std::to_string(i));
    } else if (ch != v.end() && ch->is_object()) {
        // JavaScript objects list integer-like keys first in ascending order, then the others.
        // Keys "b", "10", "2" therefore come out as "2", "10", "b".
        std::vector<std::pair<std::string, double>> indexed, named;
        for (auto it3 = ch->begin(); it3 != ch->end(); ++it3) {
            const std::string& k = it3.key();
            // The checks for length and digits run before stoull, which would throw on "a" or on a
            // very long number. "01" fails for its leading zero; 4294967295 still counts as an
            // index, 4294967296 does not.
            bool canonical = !k.empty() && k.size() <= 10 && std::all_of(k.begin(), k.end(), ::isdigit) &&
                             (k.size() == 1 || k[0] != '0') && std::stoull(k) <= 0xFFFFFFFFull;
            (canonical ? indexed : named).emplace_back(k, ref_number(it3.value()));
        }
        // Compares by number, since as text "10" would sort before "2".
        std::stable_sort(indexed.begin(), indexed.end(),
                         [](const auto& a, const auto& b) { return std::stoull(a.first) < std::stoull(b.first); });
        f.keys.emplace();
        for (auto* list : {&indexed, &named}) {
            for (auto& [k, x] : *list) {
                f.keys->push_back(k);
                f.values.push_back(x);
            }
        }
    } else {
        return std::nullopt;
    }
    // A single NaN discards the whole frame, so {"v":[1,"abc"]} yields none. Infinities pass.
    for (double x : f.values) {
        if (std::isnan(x)) return std::nullopt;
    }
    return f;
}

// Random device objects: frame members among other members, nested values,
// strings with escapes and Latin-1 bytes, numbers of every JSON form.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string object() {
        std::string s = "{";
        int n = pick(0, 4);
        for (int i = 0; i < n; ++i) {
            if (i) s += ws() + "," + ws();
            static const char* names[] = {"v", "values", "ch", "t", "v"};
            s += "\"" + std::string(names[pick(0, 4)]) + "\"" + ws() + ":" + ws();
            // Two draws in three give an array or object that can form a frame; the rest may be
            // any value, so members of the wrong type occur too.
            s += pick(0, 2) ? frame_value() : value(0);
        }
        return s + "}";
    }

private:
    int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    std::string ws() {
        static const char* spaces[] = {"", "", " ", "\n", "\t\r"};
        return spaces[pick(0, 4)];
    }
    std::string frame_value() {
        if (pick(0, 1)) {
            std::string s = "[";
            int n = pick(0, 4);
            for (int i = 0; i < n; ++i) s += (i ? "," : "") + value(1);
            return s + "]";
        }
        std::string s = "{";
        int n = pick(0, 4);
        // Holds keys on both sides of the index rule: leading zero, minus sign, and the last index
        // with its successor. Independent draws can also repeat a key within one object.
        static const char* keys[] = {"a", "b", "0", "10", "2", "01", "-1", "4294967295", "4294967296", "a"};
        for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + "\"" + keys[pick(0, 9)] + "\":" + value(1);
        return s + "}";
    }
    std::string number() {
        // The long integer exceeds 64 bits, and two forms sit at the ends of the double range.
        // None overflows as written, but mutate can lengthen one until it does, and
        // reference_overflows then skips the text.
        static const char* forms[] = {"0", "-0", "7", "-12", "3.25", "1e3", "2E-2", "-0.5e+1", "123456789012345678901",
                                      "1.7976931348623157e308", "5e-324", "0.1"};
        return forms[pick(0, 11)];
    }
    std::string string_value() {
        // Doubled backslashes put an escape into the JSON text itself. "\xA0" is split from "3"
        // because the hex escape would otherwise swallow the digit.
        static const char* texts[] = {"", " 5 ", "0x1F", "abc", "Infinity", "\\u00a01\\u0020", "\\\"", "\\n2",
                                      "\xA0" "3", "\xE9", "1,2", "\\/", "-Infinity", "1e999"};
        return "\"" + std::string(texts[pick(0, 13)]) + "\"";
    }
    std::string value(int depth) {
        // Beyond depth 3 only the scalar cases 0 to 4 can be drawn, which ends the recursion.
        switch (depth > 3 ? pick(0, 4) : pick(0, 6)) {
            case 0: return number();
            case 1: return string_value();
            case 2: { static const char* lits[] = {"true", "false", "null"}; return lits[pick(0, 2)]; }
            case 3: return number();
            case 4: return string_value();
            case 5: {
                std::string s = "[";
                int n = pick(0, 3);
                for (int i = 0; i < n; ++i) s += (i ? "," : "") + value(depth + 1);
                return s + "]";
            }
            default: return "{\"k\":" + value(depth + 1) + "}";
        }
    }
    std::mt19937 rng_;
};

// Breaks a text at one random place (or leaves it), as a device or a noisy line would.
std::string mutate(std::string s, std::mt19937& rng) {
    // The range 1 to size - 2 needs at least three characters, so "{}" is returned as it is. It
    // also spares the outer braces, so the damage falls inside the object.
    if (s.size() < 3) return s;
    std::uniform_int_distribution<std::size_t> at(1, s.size() - 2);
    // Mostly characters with a meaning in JSON, plus the control character 0x01, which JSON
    // forbids unescaped in a string. The array has no terminator, so sizeof counts just the
    // pieces.
    static const char pieces[] = {',', ':', '"', '\\', '[', ']', '{', '}', ' ', '1', '-', '.', 'e', '\x01', 'x'};
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0: return s;
        case 1: s.erase(at(rng), 1); return s;
        case 2: s.insert(at(rng), 1, pieces[std::uniform_int_distribution<std::size_t>(0, sizeof pieces - 1)(rng)]); return s;
        default: s[at(rng)] = pieces[std::uniform_int_distribution<std::size_t>(0, sizeof pieces - 1)(rng)]; return s;
    }
}

// Values are compared with ==, under which NaN would differ from itself; the reference never
// returns a frame holding one.
bool same(const std::optional<WaveFrame>& a, const std::optional<WaveFrame>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->keys == b->keys && a->values == b->values;
}

TEST(JsonFrame, AgreesWithAReferenceDocumentParser) {
    Generator gen(2024);
    std::mt19937 rng(77);
    // Counts the texts that gave a frame. Without a minimum, the test would also pass if both
    // readers refused everything.
    int frames = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = mutate(gen.object(), rng);
        if (reference_overflows(text)) continue;
        auto got = frame_from_json_text(text);
        auto expected = reference_frame(text);
        if (got) ++frames;
        ASSERT_TRUE(same(got, expected)) << text;
    }
    EXPECT_GT(frames, 2000);  // the inputs do reach the frame shapes
}

TEST(JsonFrame, WhatADocumentParserCannotHold) {
    // Numbers beyond the double range are infinities, as JSON.parse gives them.
    auto f = frame_from_json_text(R"({"v":[1e400,-1e400,1e-400]})");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->values, (std::vector<double>{INFINITY, -INFINITY, 0}));
    // A lone surrogate escape is kept as U+FFFD; a pair is one character.
    f = frame_from_json_text(R"({"ch":{"\ud800x":1,"\ud83d\ude00":2}})");
    ASSERT_TRUE(f);
    EXPECT_EQ(*f->keys, (std::vector<std::string>{"\xEF\xBF\xBD" "x", "\xF0\x9F\x98\x80"}));
    // Nesting beyond the depth limit is refused, not followed.
    std::string deep = "{\"v\":[1],\"t\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
    // The brackets are balanced, so only their depth can cause the refusal, even though they sit
    // in "t", which supplies no values.
    EXPECT_FALSE(frame_from_json_text(deep));
}

}  // namespace
