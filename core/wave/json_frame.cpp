#include "core/wave/json_frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/common/json.h"
#include "core/wave/number_reader.h"

namespace tidewire::wave {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Nested arrays deeper than this read as NaN instead of recursing further.
constexpr int kMaxArrayDepth = 512;

std::string latin1_to_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 8);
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

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence at `i` (the text comes from the JSON parser, so
// it is valid UTF-8) and advances `i`.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// The number reader for a JSON string: trims Unicode white space; any other
// non-ASCII character makes the text a non-number.
double read_json_text(std::string_view utf8) {
    std::size_t begin = 0;
    std::size_t end = utf8.size();
    // Trim from the front.
    while (begin < end) {
        std::size_t i = begin;
        if (!is_unicode_white_space(next_code_point(utf8, i))) break;
        begin = i;
    }
    // Trim from the back: step back over continuation bytes to each code point.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
        std::size_t i = start;
        if (!is_unicode_white_space(next_code_point(utf8, i))) break;
        end = start;
    }
    std::string_view core = utf8.substr(begin, end - begin);
    for (char c : core) {
        if (static_cast<unsigned char>(c) >= 0x80) return kNaN;
    }
    return read_number(core);
}

// Text of a JSON value as an array element is joined: null is empty, numbers
// in a form the number reader reads back exactly, objects "[object Object]".
bool append_element_text(const Json& v, std::string& out, int depth);

bool append_array_text(const Json& array, std::string& out, int depth) {
    if (depth > kMaxArrayDepth) return false;
    bool first = true;
    for (const Json& e : array) {
        if (!first) out.push_back(',');
        first = false;
        if (!append_element_text(e, out, depth + 1)) return false;
    }
    return true;
}

bool append_element_text(const Json& v, std::string& out, int depth) {
    switch (v.type()) {
        case Json::value_t::null: return true;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
        case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return true;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return true;
        case Json::value_t::number_float: {
            double d = v.get<double>();
            if (std::isinf(d)) {
                out += d > 0 ? "Infinity" : "-Infinity";
            } else {
                char buf[64];
                auto r = std::to_chars(buf, buf + sizeof buf, d);
                out.append(buf, r.ptr);
            }
            return true;
        }
        case Json::value_t::string: out += v.get_ref<const std::string&>(); return true;
        case Json::value_t::array: return append_array_text(v, out, depth);
        default: out += "[object Object]"; return true;
    }
}

double to_number(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return 0;
        case Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return v.get<double>();
        case Json::value_t::string: return read_json_text(v.get_ref<const std::string&>());
        case Json::value_t::array: {
            std::string text;
            if (!append_array_text(v, text, 0)) return kNaN;
            return read_json_text(text);
        }
        default: return kNaN;
    }
}

// A member name that is a canonical decimal integer 0..4294967295.
std::optional<std::uint32_t> index_name(const std::string& name) {
    if (name.empty() || name.size() > 10) return std::nullopt;
    if (name.size() > 1 && name[0] == '0') return std::nullopt;
    std::uint64_t n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

std::optional<WaveFrame> values_frame(const Json& array) {
    WaveFrame f;
    f.values.reserve(array.size());
    for (const Json& e : array) f.values.push_back(to_number(e));
    return f;
}

std::optional<WaveFrame> keyed_array_frame(const Json& array) {
    WaveFrame f = *values_frame(array);
    std::vector<std::string> keys;
    keys.reserve(f.values.size());
    for (std::size_t i = 0; i < f.values.size(); ++i) keys.push_back(std::to_string(i));
    f.keys = std::move(keys);
    return f;
}

std::optional<WaveFrame> keyed_object_frame(const Json& object) {
    // Index-like names first in ascending order, then the rest as they appear.
    struct Member {
        const std::string* name;
        const Json* value;
        std::optional<std::uint32_t> index;
    };
    std::vector<Member> members;
    members.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        members.push_back({&it.key(), &it.value(), index_name(it.key())});
    }
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.index && b.index) return *a.index < *b.index;
        return a.index.has_value() && !b.index.has_value();
    });
    WaveFrame f;
    std::vector<std::string> keys;
    for (const Member& m : members) {
        keys.push_back(*m.name);
        f.values.push_back(to_number(*m.value));
    }
    f.keys = std::move(keys);
    return f;
}

std::optional<WaveFrame> frame_from_value(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    if (auto it = v.find("v"); it != v.end() && it->is_array()) return values_frame(*it);
    if (auto it = v.find("values"); it != v.end() && it->is_array()) return values_frame(*it);
    if (auto it = v.find("ch"); it != v.end()) {
        if (it->is_array()) return keyed_array_frame(*it);
        if (it->is_object()) return keyed_object_frame(*it);
    }
    return std::nullopt;
}

}  // namespace

std::optional<WaveFrame> frame_from_json_text(std::string_view latin1) {
    Json value = Json::parse(latin1_to_utf8(latin1), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    auto frame = frame_from_value(value);
    if (!frame) return std::nullopt;
    for (double x : frame->values) {
        if (std::isnan(x)) return std::nullopt;
    }
    return frame;
}

}  // namespace tidewire::wave
