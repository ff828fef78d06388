// The waveform commands: summary, view, cursor, window statistics, protocol,
// pause, clear, channel settings and CSV export. View, cursor, statistics and
// export also speak in seconds (optional `axis`, `time`, `withTime`); views
// can align on an edge trigger and carry time anchors. Each one holds the store's lock only for
// its own operation (the store takes it).
#include <cmath>

#include "app/application.h"
#include "core/wave/csv.h"
#include "core/wave/packed_view.h"
#include "core/wave/store.h"
#include "core/wave/trigger.h"

namespace tidewire::app {

namespace {

// Reads the `channel` settings object. It must carry name, color, visible,
// gain, offset, base and end; only the first five are used.
wave::ChannelSettings read_channel_settings(const Args& args) {
    const Json& obj = args.object("channel");
    auto field = [&](const char* name) -> const Json& {
        auto it = obj.find(name);
        if (it == obj.end()) args.fail("channel", std::string("missing field `") + name + "`");
        return *it;
    };
    auto wrong = [&](const char* name, const Json& v, const char* expected) {
        args.fail("channel", "field `" + std::string(name) + "`: invalid type: " + describe_json(v) +
                                 ", expected " + expected);
    };
    wave::ChannelSettings s;
    const Json& name = field("name");
    if (!name.is_string()) wrong("name", name, "a string");
    s.name = name.get<std::string>();
    const Json& color = field("color");
    if (!color.is_string()) wrong("color", color, "a string");
    s.color = color.get<std::string>();
    const Json& visible = field("visible");
    if (!visible.is_boolean()) wrong("visible", visible, "a boolean");
    s.visible = visible.get<bool>();
    const Json& gain = field("gain");
    if (!gain.is_number()) wrong("gain", gain, "f64");
    s.gain = gain.get<double>();
    const Json& offset = field("offset");
    if (!offset.is_number()) wrong("offset", offset, "f64");
    s.offset = offset.get<double>();
    // Not used, but part of the record; summaries send them as null when not finite.
    for (const char* key : {"base", "end"}) {
        const Json& v = field(key);
        if (!v.is_number() && !v.is_null()) wrong(key, v, "f64");
    }
    return s;
}

// The optional `axis` argument: "samples" (the default) or "time".
wave::Axis read_axis(const Args& args) {
    auto text = args.opt_text("axis");
    if (!text) return wave::Axis::Samples;
    auto axis = wave::axis_from_text(*text);
    if (!axis) args.fail("axis", "unknown variant `" + *text + "`, expected `samples` or `time`");
    return *axis;
}

// The optional edge trigger of a following view: `triggerChannel` with
// `triggerLevel`, `triggerEdge` ("rising", the default, or "falling"),
// `triggerPost` (samples the window shows after the trigger point) and
// `triggerWithin` (most samples searched back).
std::optional<wave::TriggerSpec> read_trigger(const Args& args) {
    auto channel = args.opt_number("triggerChannel");
    if (!channel) return std::nullopt;
    if (*channel < 0 || *channel != std::floor(*channel)) args.fail("triggerChannel", "expected a channel index");
    wave::TriggerSpec spec;
    spec.channel = static_cast<std::size_t>(std::min(*channel, 1e9));
    spec.level = args.number("triggerLevel");
    if (!std::isfinite(spec.level)) args.fail("triggerLevel", "expected a finite number");
    if (auto edge = args.opt_text("triggerEdge")) {
        auto e = wave::edge_from_text(*edge);
        if (!e) args.fail("triggerEdge", "unknown variant `" + *edge + "`, expected `rising` or `falling`");
        spec.edge = *e;
    }
    auto count = [&](const char* key, double fallback) {
        double v = args.opt_number(key).value_or(fallback);
        if (!std::isfinite(v) || v < 0) args.fail(key, "expected a sample count");
        return static_cast<std::uint64_t>(std::min(v, static_cast<double>(wave::kRingLimit)));
    };
    spec.post = count("triggerPost", 0);
    spec.within = count("triggerWithin", 65536);
    return spec;
}

// Adds `"key": value` to the end of a JSON object's text.
void append_member(std::string& object_text, std::string_view key, const Json& value) {
    object_text.pop_back();  // the closing brace
    object_text += ",\"";
    object_text += key;
    object_text += "\":";
    object_text += value.dump();
    object_text += '}';
}

// The sample range of the view's points; none without points.
std::optional<std::pair<std::uint64_t, std::uint64_t>> point_range(const wave::WaveView& view) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const wave::Trace& t : view.traces) {
        if (t.points.empty()) continue;
        const std::uint64_t lo = t.points.front().x;
        const std::uint64_t hi = t.points.back().x;
        out = out ? std::pair(std::min(out->first, lo), std::max(out->second, hi)) : std::pair(lo, hi);
    }
    return out;
}

}  // namespace

void register_wave_commands(Application& app) {
    std::shared_ptr<wave::WaveStore> store = app.wave_store;

    app.commands.add("wave_summary", RunMode::Inline, [store](const Args&) -> Reply {
        return store->summary();
    });

    app.commands.add("wave_health", RunMode::Inline, [store](const Args&) -> Reply { return store->health(); });

    app.commands.add("wave_view", RunMode::Pooled, [store](const Args& a) -> Reply {
        double start = a.number("start");
        double end = a.number("end");
        std::uint32_t width = a.u32("width");
        std::uint32_t request = a.u32("request");
        // Optional: `latest` counts start and end from the newest sample,
        // `summary` adds the summary of the same moment (one round trip per
        // refresh), `packed` answers the traces as flat arrays; `axis` "time"
        // reads start and end as seconds.
        wave::ViewOptions options;
        options.latest = a.opt_bool("latest").value_or(false);
        options.summary = a.opt_bool("summary").value_or(false);
        const bool packed = a.opt_bool("packed").value_or(false);
        const wave::Axis axis = read_axis(a);
        // A following view with a trigger ends `triggerPost` samples after the
        // newest trigger point instead of at the newest sample (free running
        // when there is none); the answer says where it was: "trigger":
        // {"sample"} or null. `timeline` (2..1024) adds that many
        // [sample, seconds] anchors over the view's points for a time axis.
        const auto trigger = read_trigger(a);
        const auto anchors = a.opt_number("timeline");
        if (anchors && !(*anchors >= 2 && *anchors <= 1024)) a.fail("timeline", "expected 2 to 1024 anchors");
        std::optional<std::uint64_t> triggered;
        if (trigger && options.latest && axis == wave::Axis::Samples) {
            triggered = store->read([&](std::span<const wave::WaveChannel> channels, const wave::Timeline&) {
                return wave::find_trigger(channels, *trigger);
            });
            if (triggered) {
                const double aligned_end = static_cast<double>(*triggered + trigger->post);
                options.latest = false;
                start += aligned_end;
                end += aligned_end;
            }
        }
        auto view = axis == wave::Axis::Samples ? store->view(start, end, width, request, options)
                                                : store->view(start, end, width, request, axis);
        if (!view.ok()) return view.error();
        std::string text = packed ? wave::view_packed_text(view.value()) : wave::view_json_text(view.value());
        if (trigger) {
            append_member(text, "trigger", triggered ? Json{{"sample", *triggered}} : Json(nullptr));
        }
        if (anchors) {
            Json pairs = Json::array();
            if (auto range = point_range(view.value())) {
                auto times = store->read([&](std::span<const wave::WaveChannel>, const wave::Timeline& timeline) {
                    return wave::time_anchors(timeline, range->first, range->second,
                                              static_cast<std::size_t>(*anchors));
                });
                for (const wave::SampleTime& t : times) pairs.push_back(Json::array({t.x, t.seconds}));
            }
            append_member(text, "timeline", pairs);
        }
        return Reply::json_text(std::move(text));
    });

    // With `time` (seconds) or `withTime` the answer also says where the
    // cursor lies on both axes: {"sample", "time", "values"}.
    app.commands.add("wave_cursor", RunMode::Inline, [store](const Args& a) -> Reply {
        auto time = a.opt_number("time");
        if (time || a.opt_bool("withTime").value_or(false)) {
            return store->cursor_with_time(time ? a.opt_number("sample") : std::optional(a.number("sample")), time);
        }
        return store->cursor(a.number("sample"));
    });

    app.commands.add("wave_stats", RunMode::Pooled, [store](const Args& a) -> Reply {
        return store->stats(a.number("start"), a.number("end"), read_axis(a));
    });

    app.commands.add("wave_protocol", RunMode::Inline, [store](const Args& a) -> Reply {
        return store->set_protocol(a.text("mode"));
    });

    app.commands.add("wave_pause", RunMode::Inline, [store](const Args& a) -> Reply {
        store->set_paused(a.boolean("paused"));
        return nullptr;
    });

    app.commands.add("wave_clear", RunMode::Inline, [store](const Args&) -> Reply {
        store->clear();
        return nullptr;
    });

    app.commands.add("wave_channel", RunMode::Inline, [store](const Args& a) -> Reply {
        std::uint64_t index = a.u64("index");
        return store->set_channel(index, read_channel_settings(a));
    });

    app.commands.add("wave_export_csv", RunMode::Pooled, [store, &app](const Args& a) -> Reply {
        std::string filename = a.text("filename");
        const bool with_time = a.opt_bool("time").value_or(false);
        // The lock is held only for the copy; the text is built without it.
        std::string csv;
        if (with_time) {
            wave::TimeColumn times;
            wave::WaveSnapshot snapshot = store->snapshot(times);
            csv = wave::build_csv(snapshot, times);
        } else {
            csv = wave::build_csv(store->snapshot());
        }
        return save_with_dialog(app.host.save_host, SaveRequest{std::move(filename), std::move(csv)});
    });
}

}  // namespace tidewire::app
