// A bound on the serve host's open connections (HTTP and WebSocket alike):
// each connection holds a slot for as long as it lives, so a flood of idle or
// half-sent requests cannot hold descriptors and buffers without end.
//
// Threads: any; slots may be released on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace tidewire::web {

class ConnectionLimit {
public:
    explicit ConnectionLimit(std::size_t max) : count_(std::make_shared<std::atomic<std::size_t>>(0)), max_(max) {}

    // Held by one connection; gives its place back when destroyed.
    class Slot {
    public:
        Slot(Slot&& other) noexcept = default;
        Slot& operator=(Slot&& other) noexcept;
        ~Slot();

    private:
        friend class ConnectionLimit;
        explicit Slot(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {}
        void release();
        std::shared_ptr<std::atomic<std::size_t>> count_;
    };

    // A slot, or nothing when `max` connections are already open.
    std::optional<Slot> try_take();
    std::size_t open() const { return count_->load(); }
    std::size_t max() const { return max_; }

private:
    std::shared_ptr<std::atomic<std::size_t>> count_;
    std::size_t max_;
};

}  // namespace tidewire::web
