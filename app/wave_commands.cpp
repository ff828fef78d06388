// The waveform commands: summary, view, cursor, protocol, pause, clear,
// channel settings and CSV export. Each one holds the store's lock only for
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

}  // namespace

void register_wave_commands(Application& app) {
    std::shared_ptr<wave::WaveStore> store = app.wave_store;

    app.commands.add("wave_summary", RunMode::Inline, [store](const Args&) -> Reply {
        return store->summary();
    });

    app.commands.add("wave_view", RunMode::Pooled, [store](const Args& a) -> Reply {
        double start = a.number("start");
        double end = a.number("end");
        std::uint32_t width = a.u32("width");
        std::uint32_t request = a.u32("request");
        // Optional: `latest` counts start and end from the newest sample,
        // `summary` adds the summary of the same moment (one round trip per
        // refresh), `packed` answers the traces as flat arrays.
        wave::ViewOptions options;
        options.latest = a.opt_bool("latest").value_or(false);
        options.summary = a.opt_bool("summary").value_or(false);
        const bool packed = a.opt_bool("packed").value_or(false);
        auto view = store->view(start, end, width, request, options);
        if (!view.ok()) return view.error();
        return Reply::json_text(packed ? wave::view_packed_text(view.value()) : wave::view_json_text(view.value()));
    });

    app.commands.add("wave_cursor", RunMode::Inline, [store](const Args& a) -> Reply {
        return store->cursor(a.number("sample"));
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
        // The lock is held only for the copy; the text is built without it.
        std::string csv = wave::build_csv(store->snapshot());
        return save_with_dialog(app.save_host, SaveRequest{std::move(filename), std::move(csv)});
    });
}

}  // namespace tidewire::app
