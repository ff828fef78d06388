// Errors as values: a `Result<T>` holds either a value or a `CommandError`.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "core/common/command_error.h"

namespace tidewire {

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(CommandError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const CommandError& error() const { assert(!ok()); return std::get<1>(v_); }

private:
    std::variant<T, CommandError> v_;
};

// A result that carries no value on success.
using Status = Result<std::monostate>;
inline Status ok_status() { return std::monostate{}; }

}  // namespace tidewire
