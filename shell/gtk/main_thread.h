// Running work on the GTK main thread from other threads.
#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace tidewire::shell {

// Queues `fn` on the default main context; returns at once.
void post_to_main(std::function<void()> fn);

bool on_main_thread();

// Runs `fn` on the main thread and waits for its result, at most `timeout`.
// Nothing when the main loop did not get to it in time (e.g. it is ending).
template <class F>
auto call_on_main(F fn, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    -> std::optional<decltype(fn())> {
    using T = decltype(fn());
    if (on_main_thread()) return fn();
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    post_to_main([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return future.get();
}

}  // namespace tidewire::shell
