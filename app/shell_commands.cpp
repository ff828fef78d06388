// Commands of the application shell: logging, theme colours, settings backup,
// saving, and the build facts the interface asks for.
#include <filesystem>

#include "app/application.h"
#include "app/file_reveal.h"
#include "app/logging.h"
#include "app/save_file.h"
#include "app/settings_backup.h"
#include "app/theme_store.h"

namespace tidewire::app {

namespace {

// A cancelled save is not an error: it answers false, while a failure answers error.save with its
// detail.
Reply save_reply(Application& app, SaveRequest request) {
    auto saved = save_with_dialog(app.host.save_host, request);
    if (!saved.ok()) return CommandError("error.save", saved.error().detail);
    return Json(saved.value());
}

}  // namespace

void register_shell_commands(Application& app) {
    auto& t = app.commands;

    t.add("diag_log", RunMode::Inline, [](const Args& a) -> Reply {
        auto level = a.text("level");
        auto message = a.text("message");
        diag_log(level, message);
        return nullptr;
    });
    // The level text is checked inside log_configure, so an unknown one comes back as
    // error.log.level rather than as an argument error.
    t.add("log_configure", RunMode::Inline, [](const Args& a) -> Reply {
        auto level = a.text("level");
        auto file = a.boolean("file");
        return log_configure(level, file);
    });
    // Answers the path even if no file exists there yet.
    t.add("log_file", RunMode::Inline, [](const Args&) -> Reply { return log_file_path(); });
    // Runs on the blocking pool: the file manager may take a moment to answer.
    t.add("log_reveal", RunMode::Pooled, [](const Args&) -> Reply {
        auto path = log_file_path();
        if (!path.ok()) return path.error();
        std::filesystem::path item = path.value();
        std::error_code ec;
        // The error_code overload does not throw, and a failed check counts as not existing. If
        // the log file is absent, its folder is revealed instead.
        if (!std::filesystem::exists(item, ec)) item = item.parent_path();
        if (auto err = reveal_in_file_manager(item)) return CommandError("error.log.reveal", *err);
        return nullptr;
    });

    t.add("theme_change", RunMode::Inline, [](const Args& a) -> Reply {
        auto name = a.text("name");
        auto bg = a.text("bg");
        auto fg = a.text("fg");
        return Reply(theme_change(name, bg, fg));
    });
    t.add("get_splash_colors", RunMode::Inline, [](const Args&) -> Reply { return splash_colors(); });
    t.add("settings_backup", RunMode::Inline, [](const Args& a) -> Reply {
        const Json& data = a.object("data");
        // settings_backup does not check the values itself. Since restoring rejects a backup with
        // any value that is not a text, letting one through would replace a usable file with one
        // that reads back as null.
        for (const auto& [key, value] : data.items()) {
            if (!value.is_string()) a.fail("data", "invalid type: " + describe_json(value) + ", expected a string");
        }
        if (auto err = settings_backup(data)) return Reply::text_error(*err);
        return nullptr;
    });
    // Null is a normal answer here, meaning that there is no usable backup.
    t.add("settings_restore", RunMode::Inline, [](const Args&) -> Reply { return settings_restore(); });

    // Saving waits on a dialog: the blocking pool keeps the task threads free.
    t.add("save_binary_file", RunMode::Pooled, [&app](const Args& a) -> Reply {
        auto filename = a.text("filename");
        auto bytes = a.bytes("content");
        // Building the string from the iterator pair keeps zero bytes and the full length, so
        // binary content can share the SaveRequest used for text.
        return save_reply(app, {std::move(filename), std::string(bytes.begin(), bytes.end())});
    });
    t.add("save_text_file", RunMode::Pooled, [&app](const Args& a) -> Reply {
        auto filename = a.text("filename");
        auto content = a.text("content");
        // Both texts are moved into the request, so the locals are spent after this call.
        return save_reply(app, {std::move(filename), std::move(content)});
    });

    t.add("distribution", RunMode::Inline, [](const Args&) -> Reply { return Json(TIDEWIRE_DISTRIBUTION); });
}

}  // namespace tidewire::app
