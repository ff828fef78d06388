/*
 * Checks a command's JSON arguments by type and range as they are read, and turns a bad one into
 * an ArgError that names the key and the command. Required reads go through required(), while the
 * opt_ ones look the key up themselves and answer nothing for absent or null. Integer reads share
 * whole(), which fixes the accepted number forms and takes the upper bound from its caller.
 */
#include "app/args.h"

#include <cmath>
#include <limits>

namespace tidewire::app {

Args::Args(std::string command, Json object)
    : command_(std::move(command)), object_(std::move(object)) {}

void Args::fail(const char* key, const std::string& reason) const {
    throw ArgError("invalid args `" + std::string(key) + "` for command `" + command_ +
                   "`: " + reason);
}

// Arguments that are not an object at all are reported as a missing key too. No return follows
// fail() since it is [[noreturn]] and leaves by throwing.
const Json& Args::required(const char* key) const {
    if (object_.is_object()) {
        auto it = object_.find(key);
        if (it != object_.end()) return *it;
    }
    fail(key, "command " + command_ + " missing required key " + key);
}

// The string case uses dump(), so the text comes out quoted and escaped: abc reads as string
// "abc".
std::string describe_json(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::string: return "string " + v.dump();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

static std::string wrong_type(const Json& v, const char* expected) {
    return "invalid type: " + describe_json(v) + ", expected " + expected;
}

std::string Args::text(const char* key) const {
    const Json& v = required(key);
    if (!v.is_string()) fail(key, wrong_type(v, "a string"));
    return v.get<std::string>();
}

bool Args::boolean(const char* key) const {
    const Json& v = required(key);
    if (!v.is_boolean()) fail(key, wrong_type(v, "a boolean"));
    return v.get<bool>();
}

// A value of the wrong type still throws; only absence, null or a non-object argument counts as
// not given.
std::optional<bool> Args::opt_bool(const char* key) const {
    if (!object_.is_object()) return std::nullopt;
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return std::nullopt;
    if (!it->is_boolean()) fail(key, wrong_type(*it, "a boolean"));
    return it->get<bool>();
}

std::optional<double> Args::opt_number(const char* key) const {
    if (!object_.is_object()) return std::nullopt;
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) fail(key, wrong_type(*it, "f64"));
    return it->get<double>();
}

std::optional<std::string> Args::opt_text(const char* key) const {
    if (!object_.is_object()) return std::nullopt;
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) fail(key, wrong_type(*it, "a string"));
    return it->get<std::string>();
}

// A JSON number holding a whole value within [0, max].
static std::optional<std::uint64_t> whole(const Json& v, std::uint64_t max) {
    // Unsigned must be tested first: is_number_integer() is true for it as well, and a value above
    // the int64 range would turn negative there.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        return n <= max ? std::optional(n) : std::nullopt;
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        // The sign is checked before the cast, as -1 would otherwise become the largest uint64
        // value.
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return std::nullopt;
        return static_cast<std::uint64_t>(n);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Whole floats such as 5.0 are accepted; 2^64 and above are not.
        if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= 18446744073709551616.0) return std::nullopt;
        // The cast is defined only because non-finite, negative and too large values were refused
        // above; 5.5 was refused for its fraction.
        auto n = static_cast<std::uint64_t>(d);
        return n <= max ? std::optional(n) : std::nullopt;
    }
    return std::nullopt;
}

std::uint64_t Args::u64(const char* key) const {
    const Json& v = required(key);
    auto n = whole(v, std::numeric_limits<std::uint64_t>::max());
    if (!n) fail(key, wrong_type(v, "u64"));
    return *n;
}

std::uint32_t Args::u32(const char* key) const {
    const Json& v = required(key);
    auto n = whole(v, std::numeric_limits<std::uint32_t>::max());
    if (!n) fail(key, wrong_type(v, "u32"));
    return static_cast<std::uint32_t>(*n);
}

double Args::number(const char* key) const {
    const Json& v = required(key);
    if (!v.is_number()) fail(key, wrong_type(v, "f64"));
    return v.get<double>();
}

std::vector<std::uint8_t> Args::bytes(const char* key) const {
    const Json& v = required(key);
    if (!v.is_array()) fail(key, wrong_type(v, "a sequence"));
    std::vector<std::uint8_t> out;
    out.reserve(v.size());
    for (const Json& e : v) {
        auto n = whole(e, 255);
        if (!n) {
            // 256 gives "invalid value: integer `256`, expected u8", while a string element gives
            // an invalid type text; 255.0 passes as 255.
            if (e.is_number()) fail(key, "invalid value: " + describe_json(e) + ", expected u8");
            fail(key, wrong_type(e, "u8"));
        }
        out.push_back(static_cast<std::uint8_t>(*n));
    }
    return out;
}

// The reference points into this Args, so it must not outlive it.
const Json& Args::object(const char* key) const {
    const Json& v = required(key);
    if (!v.is_object()) fail(key, wrong_type(v, "a map"));
    return v;
}

const Json& Args::value(const char* key) const { return required(key); }

}  // namespace tidewire::app
