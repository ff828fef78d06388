#include "core/session/receive_pipeline.h"

namespace tidewire::session {

namespace {

// One `serial:data` batch; each form is written when a sink first asks for it.
class BatchTexts final : public DataBatch {
public:
    BatchTexts(std::span<const ReceiveItem> items, std::size_t data_bytes, TextBuffer& json, TextBuffer& items_text,
               TextBuffer& bytes)
        : items_(items), data_bytes_(data_bytes), json_(json), items_text_(items_text), bytes_(bytes) {}

    std::size_t data_bytes() const override { return data_bytes_; }
    std::string_view json() const override {
        if (!json_written_) write_json_text(items_, json_);
        json_written_ = true;
        return json_.view();
    }
    std::string_view compact_items() const override {
        write_compact_once();
        return items_text_.view();
    }
    std::string_view compact_bytes() const override {
        write_compact_once();
        return bytes_.view();
    }

private:
    void write_compact_once() const {
        if (!compact_written_) write_compact(items_, items_text_, bytes_);
        compact_written_ = true;
    }

    std::span<const ReceiveItem> items_;
    std::size_t data_bytes_;
    TextBuffer& json_;
    TextBuffer& items_text_;
    TextBuffer& bytes_;
    mutable bool json_written_ = false;
    mutable bool compact_written_ = false;
};

}  // namespace

ReceivePipeline::ReceivePipeline(EventSink& events, const FramingConfig& config, WaveFeed* wave,
                                 Clock::time_point created, std::atomic<std::uint64_t>& frame_ids)
    : events_(events),
      config_(config),
      wave_(wave),
      framer_(frame_ids),
      last_notice_(created - std::chrono::seconds(1)) {}

void ReceivePipeline::emit(const std::string& name, Json payload) {
    // The interface may be gone; losing an event then is fine, losing the reader is not.
    try {
        events_.emit(name, std::move(payload));
    } catch (const std::exception&) {
    }
}

void ReceivePipeline::emit_data(const ReceiveItems& items) {
    // With no page attached nobody would read the text: skip writing it.
    if (!events_.listening()) return;
    // A large batch goes as several texts of about kMaxMergedItemBytes of
    // data each, which hosts pace one by one.
    std::span<const ReceiveItem> rest(items);
    while (!rest.empty()) {
        std::size_t count = 1, bytes = rest[0].data.size();
        while (count < rest.size() && bytes + rest[count].data.size() <= kMaxMergedItemBytes)
            bytes += rest[count++].data.size();
        try {
            events_.emit_data(BatchTexts(rest.first(count), bytes, json_text_, compact_items_, compact_bytes_));
        } catch (const std::exception&) {
        }
        rest = rest.subspan(count);
    }
    // Keep the memory of ordinary batches; give back what a burst left.
    json_text_.trim(kKeptTextCapacity);
    compact_items_.trim(kKeptTextCapacity);
    compact_bytes_.trim(kKeptTextCapacity);
}

// A changed configuration ends the open frame (marked idle, already carrying the
// new generation) before the framer takes the new rule and timeout.
void ReceivePipeline::adopt_configuration() {
    config_.inspect([&](const FramingSettings& cfg) {
        const std::chrono::milliseconds timeout(cfg.timeout_ms);
        if (cfg.rule == framer_.rule() && timeout == framer_.timeout() &&
            cfg.generation == framer_.generation())
            return;
        framer_.set_generation(cfg.generation);
        push(framer_.flush());
        framer_.set_rule(cfg.rule, timeout);
    });
}

void ReceivePipeline::push(ReceiveItems items) {
    if (capture_ && capture_->wants_frames()) {
        for (const ReceiveItem& item : items) {
            if (item.is_frames())
                capture_->on_frames(item.data, item.frames);
            else if (item.is_end())
                capture_->on_frame_end();
            else
                capture_->on_partial(item.data);
        }
    }
    batch_.push(std::move(items));
}

void ReceivePipeline::on_reader_event(ReaderEvent event, Clock::time_point now) {
    using Kind = ReaderEvent::Kind;
    std::lock_guard framer_lock(framer_mutex_);
    std::lock_guard batch_lock(batch_mutex_);

    adopt_configuration();

    switch (event.kind) {
        case Kind::Data:
            if (capture_) capture_->on_bytes(event.data);
            if (wave_ && wave_->ingest(event.data)) wave_dirty_.store(true);
            push(framer_.feed(std::move(event.data), now));
            break;
        case Kind::Idle: push(framer_.idle_check(now)); break;
        case Kind::Stopped: push(framer_.flush()); break;
        case Kind::Failed:
            if (!batch_.empty()) emit_data(batch_.take(now));
            emit("serial:error", event.error.to_json());
            if (event.closing) emit("serial:close", nullptr);
            break;
    }

    const bool ending = event.kind == Kind::Stopped || event.kind == Kind::Failed;
    if (!batch_.empty()) {
        auto last = batch_.last_flush();
        if (ending || !last || now - *last >= kDataFlushSpacing) emit_data(batch_.take(now));
    }

    std::lock_guard notice_lock(notice_mutex_);
    if (!ending && now - last_notice_ < kWaveNoticeSpacing) return;
    if (wave_dirty_.exchange(false)) {
        last_notice_ = now;
        emit("wave:changed", nullptr);
    }
}

}  // namespace tidewire::session
