/*
 * Counts places in an atomic shared by the limit and its slots, so a slot can still give its place
 * back after the limit object is gone.
 */
#include "shell/web/connection_limit.h"

namespace tidewire::web {

ConnectionLimit::Slot& ConnectionLimit::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        release();
        count_ = std::move(other.count_);
    }
    return *this;
}

ConnectionLimit::Slot::~Slot() { release(); }

void ConnectionLimit::Slot::release() {
    // A moved-from slot holds null, so its place is not subtracted twice.
    if (count_) count_->fetch_sub(1);
    count_.reset();
}

std::optional<ConnectionLimit::Slot> ConnectionLimit::try_take() {
    std::size_t now = count_->load();
    // A failed exchange reloads `now`, so the bound is tested again before each retry.
    do {
        if (now >= max_) return std::nullopt;
    } while (!count_->compare_exchange_weak(now, now + 1));
    return Slot(count_);
}

}  // namespace tidewire::web
