// Paces the events of one page so that a page that falls behind a fast device
// neither grows its host without bound nor loses data unnoticed.
//
// Received data (`serial:data`) goes out only while the page has acknowledged
// enough of it: at most `window_bytes` of data messages may be out and not yet
// acknowledged. Newer data waits in a backlog; consecutive backlog items leave
// merged into one message of up to `merge_bytes`. A backlog larger than
// `backlog_bytes` loses its oldest whole items; their device bytes are counted
// and announced (`serial:overrun`) before any later data, so the page's
// counters stay true: data bytes + overrun bytes = device bytes.
//
// Everything else (command answers, other events) never waits for
// acknowledgements and is never discarded. Only when more than `other_bytes`
// of it is waiting - the page's connection takes no bytes at all - does
// `push_other` say the page is stuck.
//
// Both hosts use it: the serve host per WebSocket client (acknowledged by the
// page's {"ack": seq}), the desktop host per window (acknowledged when the
// script that carried the data has run). The host decides how messages look
// on its wire through `WireForm`; the window and the backlog count the bytes
// of that form (message bytes on the wire, item texts and bytes waiting).
//
// Threads: none of its own and no lock; the host calls it under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/event_sink.h"

namespace tidewire::app {

struct PacerLimits {
    std::size_t window_bytes = 4u << 20;    // data message bytes out and not yet acknowledged
    std::size_t backlog_bytes = 64u << 20;  // waiting data items (their JSON text) before the oldest go
    std::size_t other_bytes = 16u << 20;    // other messages waiting: beyond this the page is stuck
    std::size_t merge_bytes = 512u << 10;   // largest merged data message (a larger item goes alone)
};

// How a host writes the messages the pacer makes itself. A data message is
// `data_head` + the merged JSON array of receive items + `data_tail(seq)`.
// In the compact form that text is the header of a binary message:
//   4 bytes   the header's length, little-endian
//   header    data_head + [items with "size" in place of "data"] + data_tail(seq)
//   bytes     the items' bytes one after another, in item order
struct WireForm {
    std::string data_head;
    std::function<std::string(std::uint64_t seq)> data_tail;
    std::function<std::string(std::uint64_t bytes)> overrun;
    bool compact = false;
};

// The serve host's form: {"event":"serial:data","payload":[...],"seq":n} and
// {"event":"serial:overrun","payload":{"bytes":n}}.
WireForm websocket_wire_form();
// The same in the compact form: data as binary messages whose header is
// {"event":"serial:data","payload":[{"size":n,...}],"seq":n}; the overrun
// event stays text.
WireForm websocket_compact_wire_form();

// A page's acknowledgement on the WebSocket, {"ack": n}: n, or nullopt when
// the message is anything else (a command call, say).
std::optional<std::uint64_t> parse_acknowledgement(std::string_view message);

class DeliveryPacer {
public:
    struct Message {
        std::string text;
        std::uint64_t seq = 0;  // data messages: 1, 2, 3, ...; 0 for every other message
        bool binary = false;    // a data message in the compact form
    };

    explicit DeliveryPacer(WireForm form, PacerLimits limits = {});

    // Received data, taken in this pacer's form.
    void push_data(const DataBatch& batch);
    // Received data in the default form: `items_json` is a JSON array of
    // receive items holding `data_bytes` device bytes.
    void push_data(std::string_view items_json, std::size_t data_bytes) { push_item(items_json, {}, data_bytes); }
    // Received data in the compact form (`compact_items` of `DataBatch`, and the bytes).
    void push_compact(std::string_view items, std::string_view bytes) { push_item(items, bytes, bytes.size()); }
    // A message that must not wait or be lost (an answer, another event).
    // False when the other messages waiting exceed the limit: the page is stuck.
    bool push_other(std::string message);

    // The next message to send now, in order: other messages, then data while
    // the window has room, the overrun count (if any) right before it.
    // `data_allowed` false holds data back (the desktop host keeps one data
    // script in flight).
    std::optional<Message> next(bool data_allowed = true);

    // The page has handled every data message up to `seq`.
    void acknowledge(std::uint64_t seq);

    bool idle() const { return others_.empty() && backlog_.empty() && overrun_ == 0; }
    std::size_t unacknowledged_bytes() const { return in_flight_bytes_; }
    std::size_t backlog_bytes() const { return backlog_bytes_; }
    std::size_t other_bytes() const { return other_bytes_; }
    std::uint64_t discarded_bytes_total() const { return discarded_total_; }

private:
    struct Item {
        std::string json;   // a JSON array of receive items
        std::string bytes;  // compact form: the items' bytes
        std::size_t data_bytes = 0;
        std::size_t size() const { return json.size() + bytes.size(); }
    };
    struct Sent {
        std::uint64_t seq = 0;
        std::size_t bytes = 0;
    };

    void push_item(std::string_view items, std::string_view bytes, std::size_t data_bytes);
    bool window_has_room(std::size_t message_bytes) const;
    Message merge_data(std::uint64_t seq, const std::string& tail);
    Message take_overrun();

    WireForm form_;
    PacerLimits limits_;

    std::deque<std::string> others_;
    std::size_t other_bytes_ = 0;

    std::deque<Item> backlog_;
    std::size_t backlog_bytes_ = 0;
    std::uint64_t overrun_ = 0;  // device bytes discarded and not yet announced
    std::uint64_t discarded_total_ = 0;

    std::deque<Sent> in_flight_;
    std::size_t in_flight_bytes_ = 0;
    std::uint64_t next_seq_ = 1;
};

}  // namespace tidewire::app
