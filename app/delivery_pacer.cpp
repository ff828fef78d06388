#include "app/delivery_pacer.h"

#include "core/common/json.h"

namespace tidewire::app {

WireForm websocket_wire_form() {
    return {
        R"({"event":"serial:data","payload":)",
        [](std::uint64_t seq) { return R"(,"seq":)" + std::to_string(seq) + "}"; },
        [](std::uint64_t bytes) {
            return R"({"event":"serial:overrun","payload":{"bytes":)" + std::to_string(bytes) + "}}";
        },
    };
}

WireForm websocket_compact_wire_form() {
    WireForm form = websocket_wire_form();
    form.compact = true;
    return form;
}

std::optional<std::uint64_t> parse_acknowledgement(std::string_view message) {
    // Acknowledgements are tiny; anything long or without the key is a call.
    if (message.size() > 64 || message.find("\"ack\"") == std::string_view::npos) return std::nullopt;
    Json msg = Json::parse(message, nullptr, false);
    if (!msg.is_object() || msg.size() != 1) return std::nullopt;
    const Json& seq = msg.begin().value();
    if (msg.begin().key() != "ack" || !seq.is_number_unsigned()) return std::nullopt;
    return seq.get<std::uint64_t>();
}

DeliveryPacer::DeliveryPacer(WireForm form, PacerLimits limits) : form_(std::move(form)), limits_(limits) {}

void DeliveryPacer::push_data(const DataBatch& batch) {
    if (form_.compact)
        push_compact(batch.compact_items(), batch.compact_bytes());
    else
        push_data(batch.json(), batch.data_bytes());
}

void DeliveryPacer::push_item(std::string_view items, std::string_view bytes, std::size_t data_bytes) {
    if (items.size() < 2) return;
    backlog_.push_back({std::string(items), std::string(bytes), data_bytes});
    backlog_bytes_ += backlog_.back().size();
    // Past the bound the oldest whole items go; what they held is announced later.
    while (backlog_bytes_ > limits_.backlog_bytes && !backlog_.empty()) {
        const Item& oldest = backlog_.front();
        backlog_bytes_ -= oldest.size();
        overrun_ += oldest.data_bytes;
        discarded_total_ += oldest.data_bytes;
        backlog_.pop_front();
    }
}

bool DeliveryPacer::push_other(std::string message) {
    other_bytes_ += message.size();
    others_.push_back(std::move(message));
    return other_bytes_ <= limits_.other_bytes;
}

bool DeliveryPacer::window_has_room(std::size_t message_bytes) const {
    // A lone item larger than the window still goes, once nothing else is out.
    return in_flight_bytes_ == 0 || in_flight_bytes_ + message_bytes <= limits_.window_bytes;
}

std::optional<DeliveryPacer::Message> DeliveryPacer::next(bool data_allowed) {
    if (!others_.empty()) {
        Message m{std::move(others_.front()), 0};
        others_.pop_front();
        other_bytes_ -= m.text.size();
        return m;
    }
    if (backlog_.empty()) {
        // Everything waiting was discarded: nothing to wait for.
        if (overrun_ == 0) return std::nullopt;
        return take_overrun();
    }
    if (!data_allowed) return std::nullopt;
    const std::uint64_t seq = next_seq_;
    const std::string tail = form_.data_tail(seq);
    const std::size_t envelope = form_.data_head.size() + tail.size() + (form_.compact ? 4 : 0);
    if (!window_has_room(envelope + backlog_.front().size())) return std::nullopt;
    // The discarded items were older than anything still waiting: the count
    // goes out right before the next data, once per gap however long it grew.
    if (overrun_ > 0) return take_overrun();
    ++next_seq_;
    return merge_data(seq, tail);
}

DeliveryPacer::Message DeliveryPacer::take_overrun() {
    Message m{form_.overrun(overrun_), 0};
    overrun_ = 0;
    return m;
}

DeliveryPacer::Message DeliveryPacer::merge_data(std::uint64_t seq, const std::string& tail) {
    // Joined arrays lose two brackets per item and gain one comma: the
    // message is never longer than envelope + the items' texts and bytes.
    const std::size_t envelope = form_.data_head.size() + tail.size() + (form_.compact ? 4 : 0);
    std::size_t count = 1;
    std::size_t payload = backlog_.front().size();
    while (count < backlog_.size()) {
        const std::size_t more = backlog_[count].size();
        if (payload + more > limits_.merge_bytes || in_flight_bytes_ + envelope + payload + more > limits_.window_bytes)
            break;
        payload += more;
        ++count;
    }

    Message m{{}, seq, form_.compact};
    m.text.reserve(envelope + payload);
    if (form_.compact) m.text.append(4, '\0');  // the header's length, set below
    m.text += form_.data_head;
    m.text += '[';
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& json = backlog_[i].json;
        // Each item is "[...]": its elements join the merged array.
        std::string_view inner(json.data() + 1, json.size() - 2);
        if (!inner.empty()) {
            if (!first) m.text += ',';
            m.text += inner;
            first = false;
        }
    }
    m.text += ']';
    m.text += tail;
    if (form_.compact) {
        const std::size_t header = m.text.size() - 4;
        for (int i = 0; i < 4; ++i) m.text[static_cast<std::size_t>(i)] = static_cast<char>((header >> (8 * i)) & 0xff);
        for (std::size_t i = 0; i < count; ++i) m.text += backlog_[i].bytes;
    }
    for (std::size_t i = 0; i < count; ++i) {
        backlog_bytes_ -= backlog_.front().size();
        backlog_.pop_front();
    }

    in_flight_.push_back({seq, m.text.size()});
    in_flight_bytes_ += m.text.size();
    return m;
}

void DeliveryPacer::acknowledge(std::uint64_t seq) {
    while (!in_flight_.empty() && in_flight_.front().seq <= seq) {
        in_flight_bytes_ -= in_flight_.front().bytes;
        in_flight_.pop_front();
    }
}

}  // namespace tidewire::app
