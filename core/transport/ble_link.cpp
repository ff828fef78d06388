/*
 * Carries bytes between a BLE peripheral and the transport handles over D-Bus. `start` registers
 * the signal matches, launches the loop thread and then asks BlueZ to notify. From there the loop
 * thread turns signals into pushes or a close on the shared queue, and `BleTransport::read` pops
 * them on the caller's thread. Writes bypass the queue and the loop thread's handlers: they are
 * blocking bus calls made by the caller. The queue's closed state is final, and it is how the
 * causes watched here reach a reader as the end of the stream.
 */
#include "core/transport/ble_link.h"

#include <algorithm>
#include <map>

#include "core/common/thread_name.h"
#include "core/transport/ble_rules.h"

namespace tidewire::transport {

using namespace std::chrono_literals;

void NotificationQueue::push(std::vector<std::uint8_t> value) {
    if (value.empty()) return;  // carries no bytes; a 0-byte read would mean end of stream
    {
        std::lock_guard lock(mutex_);
        // A value arriving after the close is dropped, so a reader that has once seen `Closed` can
        // never get another `Value`.
        if (closed_) return;
        values_.push_back(std::move(value));
    }
    ready_.notify_all();
}

void NotificationQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

NotificationQueue::Pop NotificationQueue::pop(std::vector<std::uint8_t>& out, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock before sleeping and after each wake-up, so an
    // already queued value returns at once and a spurious wake-up does not end the wait early.
    if (!ready_.wait_for(lock, wait, [&] { return !values_.empty() || closed_; })) return Pop::Timeout;
    // Queued values are looked at before `closed_`: two values followed by a close are read as
    // Value, Value, Closed.
    if (values_.empty()) return Pop::Closed;
    out = std::move(values_.front());
    values_.pop_front();
    return Pop::Value;
}

namespace {

using Changed = std::map<std::string, sdbus::Variant>;

// The path narrows the match to one object, but the interface whose properties changed is only in
// the message body, so the handlers compare it themselves.
std::string properties_rule(const std::string& path) {
    return "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='" + path +
           "'";
}

// The signal lists only what changed, so a missing entry means no news and must not count as
// false; a value of another type is ignored too.
bool turned_false(const Changed& changed, const char* name) {
    auto it = changed.find(name);
    return it != changed.end() && it->second.containsValueOfType<bool>() && !it->second.get<bool>();
}

}  // namespace

BleLink::BleLink(std::unique_ptr<sdbus::IConnection> bus, std::string device_path, bluez::Characteristic notify,
                 bluez::Characteristic write)
    : bus_(std::move(bus)),
      device_path_(std::move(device_path)),
      notify_(std::move(notify)),
      write_(std::move(write)),
      write_without_response_(write_.has_flag("write-without-response")) {}

BleLink::~BleLink() {
    // The loop must be stopped and joined before the matches go, so that no handler is running
    // while they are removed. The thread is not joinable if `start` was never called or threw
    // before creating it.
    bus_->leaveEventLoop();
    if (loop_.joinable()) loop_.join();
    watches_.clear();
    try {
        auto device = sdbus::createProxy(*bus_, bluez::kService, device_path_);
        device->callMethod("Disconnect").onInterface(bluez::kDeviceIface).storeResultsTo();
    } catch (const std::exception&) {
        // The device may be gone already; the link is closed either way.
    }
}

void BleLink::watch(const std::string& rule, sdbus::message_handler handler) {
    // A malformed signal from another process is dropped, never thrown into the loop.
    watches_.push_back(bus_->addMatch(rule, [handler = std::move(handler)](sdbus::Message& msg) {
        try {
            handler(msg);
        } catch (const std::exception&) {
        }
    }));
}

void BleLink::start() {
    // Handlers hold the queue by shared pointer instead of capturing the link.
    watch(properties_rule(notify_.path), [q = queue_](sdbus::Message& msg) {
        std::string iface;
        Changed changed;
        // Only the first two arguments are read; the list of invalidated properties that follows
        // them is not needed.
        msg >> iface >> changed;
        if (iface != bluez::kCharacteristicIface) return;
        auto value = changed.find("Value");
        if (value != changed.end() && value->second.containsValueOfType<std::vector<std::uint8_t>>())
            q->push(value->second.get<std::vector<std::uint8_t>>());
        // Closing comes after the push because `push` discards values once closed; a signal
        // carrying both a last value and `Notifying` false still delivers that value.
        if (turned_false(changed, "Notifying")) q->close();
    });
    watch(properties_rule(device_path_), [q = queue_](sdbus::Message& msg) {
        std::string iface;
        Changed changed;
        msg >> iface >> changed;
        if (iface == bluez::kDeviceIface && turned_false(changed, "Connected")) q->close();
    });
    watch("type='signal',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved',path='/'",
          [q = queue_, device = device_path_](sdbus::Message& msg) {
              sdbus::ObjectPath path;
              msg >> path;
              if (path == device) q->close();
          });
    // BlueZ itself going away ends every link.
    watch("type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.bluez'",
          [q = queue_](sdbus::Message& msg) {
              std::string name, old_owner, new_owner;
              msg >> name >> old_owner >> new_owner;
              // An empty new owner means the name was given up with no successor.
              if (name == bluez::kService && new_owner.empty()) q->close();
          });

    // The matches are in place before the loop runs, and the loop runs before notifications are
    // requested, so the first value already has a handler. If the request below throws, the thread
    // is left running for the destructor to stop.
    loop_ = std::thread([this] { run_loop(); });

    auto characteristic = sdbus::createProxy(*bus_, bluez::kService, notify_.path);
    characteristic->callMethod("StartNotify").onInterface(bluez::kCharacteristicIface).storeResultsTo();
}

// An exception leaving a thread function would terminate the process, so it is caught here and
// readers learn of it through the closed queue.
void BleLink::run_loop() {
    set_thread_name("ble-link");
    try {
        bus_->enterEventLoop();
    } catch (const std::exception&) {
        // The bus connection broke: nothing more can arrive.
        queue_->close();
    }
}

Status BleLink::write_all(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(write_mutex_);
    try {
        auto characteristic = sdbus::createProxy(*bus_, bluez::kService, write_.path);
        // BlueZ takes "command" for a write without response and "request" for an acknowledged
        // one. The former is used whenever the characteristic offers it, even beside plain
        // "write".
        const std::map<std::string, sdbus::Variant> options{
            {"type", sdbus::Variant(std::string(write_without_response_ ? "command" : "request"))}};
        // 500 bytes go out as 244, 244 and 12; empty input makes no call and succeeds. When a
        // piece fails, the earlier ones have already been handed over, and the error does not say
        // how many.
        for (std::size_t at = 0; at < bytes.size(); at += ble_rules::kWritePiece) {
            auto piece = bytes.subspan(at, std::min(ble_rules::kWritePiece, bytes.size() - at));
            std::vector<std::uint8_t> value(piece.begin(), piece.end());
            characteristic->callMethod("WriteValue")
                .onInterface(bluez::kCharacteristicIface)
                .withArguments(value, options)
                .storeResultsTo();
        }
    } catch (const sdbus::Error& e) {
        return CommandError("error.serial.io", bluez::error_text(e));
    }
    return ok_status();
}

ReadResult BleTransport::read(std::span<std::uint8_t> buffer) {
    // Answered before touching the queue, since a value popped now could not be delivered.
    if (buffer.empty()) return {ReadStatus::Timeout, 0, {}};
    // Leftovers go out before anything newer is popped, which keeps the byte order. A 300-byte
    // value read through a 128-byte buffer comes back as 128, 128 and 44.
    if (pending_at_ < pending_.size()) return {ReadStatus::Data, take_pending(buffer), {}};
    std::vector<std::uint8_t> value;
    switch (link_->queue().pop(value, 20ms)) {
        case NotificationQueue::Pop::Value:
            pending_ = std::move(value);
            pending_at_ = 0;
            return {ReadStatus::Data, take_pending(buffer), {}};
        case NotificationQueue::Pop::Timeout:
            return {ReadStatus::Timeout, 0, {}};
        case NotificationQueue::Pop::Closed:
            break;
    }
    return {ReadStatus::End, 0, {}};
}

std::size_t BleTransport::take_pending(std::span<std::uint8_t> buffer) {
    std::size_t n = std::min(buffer.size(), pending_.size() - pending_at_);
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_), n, buffer.begin());
    pending_at_ += n;
    return n;
}

// The clone shares the link and its queue but not this handle's leftover bytes. Each queued value
// goes to whichever handle pops it first, not to both.
Result<TransportPtr> BleTransport::try_clone() {
    return TransportPtr(std::make_unique<BleTransport>(link_));
}

}  // namespace tidewire::transport
