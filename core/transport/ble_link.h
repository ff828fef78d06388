// One open BLE GATT link and the `Transport` handles on it.
//
// Threads: the link owns a private bus connection whose event loop runs on its
// own "ble-link" thread; that thread delivers notifications into the queue and
// notices disconnects. Handles read from the queue on the caller's thread and
// write through blocking bus calls. The link is torn down when its last handle
// is destroyed: the loop stops, then the peripheral is disconnected.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/transport/ble_bluez.h"
#include "core/transport/transport.h"

namespace tidewire::transport {

// Notification values from the link's loop thread to the handles. Once closed
// (the device went away), readers drain what is left and then see the end.
class NotificationQueue {
public:
    enum class Pop { Value, Timeout, Closed };

    void push(std::vector<std::uint8_t> value);
    void close();
    Pop pop(std::vector<std::uint8_t>& out, std::chrono::milliseconds wait);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::vector<std::uint8_t>> values_;
    bool closed_ = false;
};

class BleLink {
public:
    // Takes over a connected device; `start` subscribes and runs the loop.
    BleLink(std::unique_ptr<sdbus::IConnection> bus, std::string device_path, bluez::Characteristic notify,
            bluez::Characteristic write);
    ~BleLink();
    BleLink(const BleLink&) = delete;
    BleLink& operator=(const BleLink&) = delete;

    // Watches the device and the notify characteristic, starts the loop thread
    // and turns notifications on. Throws sdbus::Error.
    void start();

    // Writes in pieces of at most 244 bytes, one write call at a time.
    Status write_all(std::span<const std::uint8_t> bytes);

    NotificationQueue& queue() { return *queue_; }

private:
    void watch(const std::string& rule, sdbus::message_handler handler);
    void run_loop();

    std::unique_ptr<sdbus::IConnection> bus_;
    std::string device_path_;
    bluez::Characteristic notify_;
    bluez::Characteristic write_;
    bool write_without_response_;
    std::shared_ptr<NotificationQueue> queue_ = std::make_shared<NotificationQueue>();
    std::vector<sdbus::Slot> watches_;
    std::thread loop_;
    std::mutex write_mutex_;  // keeps the pieces of concurrent writes apart
};

// A handle: the shared link plus what this handle has left over from the last
// notification value.
class BleTransport final : public Transport {
public:
    explicit BleTransport(std::shared_ptr<BleLink> link) : link_(std::move(link)) {}

    ReadResult read(std::span<std::uint8_t> buffer) override;
    Status write_all(std::span<const std::uint8_t> bytes) override { return link_->write_all(bytes); }
    Result<TransportPtr> try_clone() override;

private:
    std::size_t take_pending(std::span<std::uint8_t> buffer);

    std::shared_ptr<BleLink> link_;
    std::vector<std::uint8_t> pending_;
    std::size_t pending_at_ = 0;
};

}  // namespace tidewire::transport
