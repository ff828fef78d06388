#include "core/wave/store.h"

#include <cmath>
#include <limits>

#include "core/wave/number_format.h"

namespace tidewire::wave {

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool valid_color(const std::string& color) {
    if (color.size() != 7 || color[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i) {
        if (!is_hex_digit(color[i])) return false;
    }
    return true;
}

// Sample bounds are whole and never negative; sent as integers.
Json index_json(double v) {
    if (!std::isfinite(v)) return nullptr;
    return Json(static_cast<std::uint64_t>(v));
}

std::string number_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return plain_decimal(v);
}

}  // namespace

Json channel_summary(const WaveChannel& ch) {
    Json out = Json::object();
    if (ch.protocol_key) out["protocolKey"] = *ch.protocol_key;
    out["name"] = ch.name;
    out["color"] = ch.color;
    out["visible"] = ch.visible;
    out["gain"] = finite_or_null(ch.gain);
    out["offset"] = finite_or_null(ch.offset);
    out["base"] = index_json(ch.base);
    out["end"] = index_json(ch.end);
    out["min"] = finite_or_null(ch.min);
    out["max"] = finite_or_null(ch.max);
    out["mean"] = ch.count > 0 ? finite_or_null(ch.sum / static_cast<double>(ch.count)) : Json(nullptr);
    out["last"] = ch.samples.empty() ? Json(nullptr) : finite_or_null(static_cast<double>(ch.samples.newest()));
    return out;
}

WaveStore::WaveStore(std::size_t ring_limit) : ring_limit_(ring_limit) {}

bool WaveStore::ingest(std::span<const std::uint8_t> bytes) {
    Lock lock(mutex_);
    const bool was_detected = parser_.detected().has_value();
    frames_.clear();
    parser_.feed(bytes, frames_);
    const std::uint32_t before = revision_;
    for (const WaveFrame& frame : frames_) store_frame(frame);
    frames_.clear();
    return revision_ != before || parser_.detected().has_value() != was_detected;
}

WaveChannel& WaveStore::append_channel(std::string name, std::optional<std::string> key) {
    const std::size_t index = channels_.size();
    WaveChannel ch{.name = std::move(name),
                   .color = default_channel_color(index),
                   .protocol_key = std::move(key),
                   .base = static_cast<double>(sample_counter_),
                   .end = static_cast<double>(sample_counter_),
                   .samples = SampleRing(ring_limit_)};
    channels_.push_back(std::move(ch));
    return channels_.back();
}

void WaveStore::store_frame(const WaveFrame& frame) {
    if (paused_ || frame.values.empty()) return;
    const std::size_t existing = channels_.size();
    const std::vector<double>* values = &frame.values;
    // Keys added by this frame, in slot order from `existing`.
    std::vector<const std::string*> new_keys;
    if (frame.keys) {
        layout_.assign(existing, kNaN);
        for (std::size_t i = 0; i < frame.keys->size() && i < frame.values.size(); ++i) {
            const std::string& key = (*frame.keys)[i];
            std::size_t slot;
            if (auto it = key_index_.find(key); it != key_index_.end()) {
                slot = it->second;
            } else {
                slot = existing + new_keys.size();
                key_index_.emplace(key, slot);
                new_keys.push_back(&key);
                layout_.push_back(kNaN);
            }
            layout_[slot] = frame.values[i];
        }
        values = &layout_;
    }
    const std::size_t width = std::max(values->size(), existing);
    for (std::size_t k = 0; k < width; ++k) {
        if (k == channels_.size()) {
            if (k >= existing && k - existing < new_keys.size()) {
                const std::string& key = *new_keys[k - existing];
                append_channel(key, key);
            } else {
                append_channel(default_channel_name(k), std::nullopt);
            }
        }
        channels_[k].push(k < values->size() ? (*values)[k] : kNaN);
    }
    ++sample_counter_;
    ++revision_;
}

void WaveStore::reset_for_connection() {
    Lock lock(mutex_);
    parser_.reset_for_connection();
}

Json WaveStore::summary() const {
    Lock lock(mutex_);
    Json channels = Json::array();
    for (const WaveChannel& ch : channels_) channels.push_back(channel_summary(ch));
    Json out = Json::object();
    out["generation"] = generation_;
    out["revision"] = revision_;
    out["protocol"] = std::string(protocol_text(parser_.mode()));
    auto detected = parser_.detected();
    out["detected"] = detected ? Json(std::string(protocol_text(*detected))) : Json(nullptr);
    out["paused"] = paused_;
    out["channels"] = std::move(channels);
    return out;
}

void WaveStore::set_paused(bool paused) {
    Lock lock(mutex_);
    paused_ = paused;
    ++revision_;
}

void WaveStore::clear() {
    Lock lock(mutex_);
    channels_.clear();
    key_index_.clear();
    sample_counter_ = 0;
    parser_ = WaveParser(parser_.mode());
    ++generation_;
    ++revision_;
}

Status WaveStore::set_channel(std::uint64_t index, const ChannelSettings& s) {
    Lock lock(mutex_);
    const bool ok = std::isfinite(s.gain) && s.gain != 0 && std::isfinite(s.offset) && valid_color(s.color) &&
                    index < channels_.size();
    if (!ok) return CommandError("error.wave.channel", std::to_string(index));
    WaveChannel& ch = channels_[index];
    ch.name = s.name.empty() ? default_channel_name(index) : s.name;
    ch.color = s.color;
    ch.visible = s.visible;
    ch.gain = s.gain;
    ch.offset = s.offset;
    ++revision_;
    return ok_status();
}

Status WaveStore::set_protocol(std::string_view mode) {
    auto protocol = protocol_from_text(mode);
    if (!protocol) return CommandError("error.wave.protocol", std::string(mode));
    Lock lock(mutex_);
    if (*protocol == parser_.mode()) return ok_status();
    parser_ = WaveParser(*protocol);
    ++generation_;
    return ok_status();
}

Result<WaveView> WaveStore::view(double start, double end, std::uint32_t width, std::uint32_t request) const {
    if (!valid_view_window(start, end, width)) return CommandError("error.wave.viewport", "");
    Lock lock(mutex_);
    WaveView v = compute_view(channels_, start, end, width);
    v.generation = generation_;
    v.revision = revision_;
    v.request = request;
    return v;
}

Result<Json> WaveStore::cursor(double sample) const {
    if (!std::isfinite(sample) || sample < 0) return CommandError("error.wave.viewport", number_text(sample));
    Lock lock(mutex_);
    return cursor_values(channels_, sample);
}

WaveSnapshot WaveStore::snapshot() const {
    Lock lock(mutex_);
    WaveSnapshot out;
    out.reserve(channels_.size());
    for (const WaveChannel& ch : channels_) {
        out.push_back({ch.name, ch.gain, ch.offset, ch.base, ch.end, ch.samples.copy()});
    }
    return out;
}

std::uint32_t WaveStore::generation() const {
    Lock lock(mutex_);
    return generation_;
}

std::uint32_t WaveStore::revision() const {
    Lock lock(mutex_);
    return revision_;
}

std::uint64_t WaveStore::sample_count() const {
    Lock lock(mutex_);
    return sample_counter_;
}

std::size_t WaveStore::channel_count() const {
    Lock lock(mutex_);
    return channels_.size();
}

}  // namespace tidewire::wave
