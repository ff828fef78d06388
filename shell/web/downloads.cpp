/*
 * Keeps pending downloads in two maps under one mutex: contents by id, and ids by a rising number
 * that gives their age. Both must change together, so that eviction finds the oldest one still
 * pending.
 */
#include "shell/web/downloads.h"

#include "shell/web/request_guard.h"

namespace tidewire::web {

namespace {
constexpr std::size_t kMaxPending = 16;
}

std::string DownloadStore::add(Download download) {
    std::string id = random_token();
    std::lock_guard lock(mutex_);
    pending_.emplace(id, std::move(download));
    order_.emplace(next_++, id);
    // With 17 pending, the entry with the lowest number goes and 16 stay.
    while (pending_.size() > kMaxPending && !order_.empty()) {
        pending_.erase(order_.begin()->second);
        order_.erase(order_.begin());
    }
    return id;
}

std::optional<Download> DownloadStore::take(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return std::nullopt;
    Download d = std::move(it->second);
    pending_.erase(it);
    // Searched by value, since the id does not tell its number.
    std::erase_if(order_, [&](const auto& e) { return e.second == id; });
    return d;
}

}  // namespace tidewire::web
