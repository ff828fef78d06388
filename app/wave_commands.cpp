// The waveform commands: summary, view, cursor, window statistics, protocol,
// pause, clear, channel settings and CSV export. View, cursor, statistics and
// export also speak in seconds (optional `axis`, `time`, `withTime`). Each one holds the store's lock only for
// its own operation (the store takes it).
#include <cmath>

#include "app/application.h"
#include "core/wave/csv.h"
#include "core/wave/packed_view.h"
#include "core/wave/store.h"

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
        auto view = axis == wave::Axis::Samples ? store->view(start, end, width, request, options)
                                                : store->view(start, end, width, request, axis);
        if (!view.ok()) return view.error();
        return Reply::json_text(packed ? wave::view_packed_text(view.value()) : wave::view_json_text(view.value()));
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
