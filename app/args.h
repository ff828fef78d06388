// Reads a command's JSON argument object with the dispatcher's error texts:
//   invalid args `KEY` for command `CMD`: REASON
// A failed read throws `ArgError`; the dispatcher answers its text as a plain
// string error.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/common/json.h"

namespace tidewire::app {

class ArgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Args {
public:
    Args(std::string command, Json object);

    const std::string& command() const { return command_; }

    std::string text(const char* key) const;
    bool boolean(const char* key) const;
    std::uint64_t u64(const char* key) const;
    std::uint32_t u32(const char* key) const;
    double number(const char* key) const;  // any JSON number, read as a double
    // Absent and null both mean "not given".
    std::optional<bool> opt_bool(const char* key) const;
    std::optional<double> opt_number(const char* key) const;
    std::optional<std::string> opt_text(const char* key) const;
    // JSON array of whole numbers 0..255.
    std::vector<std::uint8_t> bytes(const char* key) const;
    // A required JSON object.
    const Json& object(const char* key) const;
    // A required value of any type (null is a value).
    const Json& value(const char* key) const;

    // The argument error text for `key` with the given reason.
    [[noreturn]] void fail(const char* key, const std::string& reason) const;

private:
    const Json& required(const char* key) const;

    std::string command_;
    Json object_;
};

// Describes a JSON value for a wrong-type reason: `string "abc"`, `integer 7`, ...
std::string describe_json(const Json& value);

}  // namespace tidewire::app
