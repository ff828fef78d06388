// The capture commands: capture_choose_path, capture_start, capture_stop,
// capture_status. Pooled: choosing may show a dialog, starting creates a file
// and stopping waits for the last write.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "app/application.h"
#include "app/config_files.h"

namespace tidewire::app {

namespace fs = std::filesystem;

std::optional<fs::path> default_capture_dir() {
    // An empty value counts as unset; a relative one is returned as it is, and new_capture_file
    // makes it absolute.
    if (const char* dir = std::getenv("TIDEWIRE_SAVE_DIR"); dir && *dir) return fs::path(dir);
    auto data = data_dir();
    if (!data) return std::nullopt;
    return *data / "captures";
}

namespace {

Json state_json(const capture::CaptureState& state, bool with_active) {
    Json out = Json::object();
    // capture_status asks for the active flag; capture_stop leaves it out.
    if (with_active) out["active"] = state.active;
    out["path"] = state.path ? Json(*state.path) : Json(nullptr);
    out["bytes"] = state.bytes;
    return out;
}

// capture_YYYYMMDD_HHMMSS.bin (or .txt); "_2", "_3", ... when that name is taken.
Result<fs::path> new_capture_file(capture::Format format) {
    auto dir = default_capture_dir();
    if (!dir) return CommandError("error.capture", "no folder for captures (HOME is not set)");
    std::error_code ec;
    fs::create_directories(*dir, ec);
    if (ec) return CommandError("error.capture", ec.message() + ": " + dir->string());

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The stamp is local time and fixed in length for four-digit years: 8 + 8 + 1 + 6 = 23
    // characters plus the terminator, within the 32 bytes.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "capture_%Y%m%d_%H%M%S", &local);
    const char* ext = format == capture::Format::Raw ? ".bin" : ".txt";
    // The first try has no suffix, the second ends in _2 and the last in _999; after that the
    // caller gets an error.
    for (int n = 1; n < 1000; ++n) {
        std::string name = stamp;
        if (n > 1) name += "_" + std::to_string(n);
        // TIDEWIRE_SAVE_DIR may be relative, while capture_start refuses relative paths, so a path
        // answered by capture_choose_path has to be absolute to be handed back.
        fs::path candidate = fs::absolute(*dir) / (name + ext);
        if (!fs::exists(candidate, ec)) return candidate;
    }
    return CommandError("error.capture", "no free file name in " + dir->string());
}

// The match is exact, so Raw is refused like any unknown word. fail() throws, which is why no
// return ends the function.
capture::Format read_format(const Args& a) {
    const std::string text = a.text("format");
    if (text == "raw") return capture::Format::Raw;
    if (text == "text") return capture::Format::Text;
    a.fail("format", "unknown variant `" + text + "`, expected one of `raw`, `text`");
}

}  // namespace

void register_capture_commands(Application& app) {
    capture::Capture& cap = app.capture;
    // Where the user wants the capture: the desktop's save dialog (null when
    // cancelled); without a dialog, or with TIDEWIRE_SAVE_DIR set, a new file
    // in the default folder.
    app.commands.add("capture_choose_path", RunMode::Pooled, [&app](const Args& a) -> Reply {
        const capture::Format format = read_format(a);
        // Made even when a dialog follows, because its file name is what the dialog suggests; a
        // failure here is answered before any dialog opens.
        auto made = new_capture_file(format);
        if (!made.ok()) return made.error();
        const char* save_dir = std::getenv("TIDEWIRE_SAVE_DIR");
        if (!app.host.choose_save_path || (save_dir && *save_dir)) return Json(made.value().string());
        auto chosen = app.host.choose_save_path(made.value().filename().string());
        return chosen ? Json(*chosen) : Json(nullptr);
    });
    app.commands.add("capture_start", RunMode::Pooled, [&cap](const Args& a) -> Reply {
        const capture::Format format = read_format(a);

        // The key must be present: null asks for a default file, a missing key is an argument
        // error.
        const Json& given = a.value("path");
        fs::path path;
        if (given.is_null()) {
            auto made = new_capture_file(format);
            if (!made.ok()) return made.error();
            path = made.value();
        } else if (given.is_string() && !given.get<std::string>().empty()) {
            path = fs::path(given.get<std::string>());
            if (!path.is_absolute()) a.fail("path", "expected an absolute path");
        } else {
            // An empty string ends up here together with the non-string types.
            a.fail("path", "invalid type: " + describe_json(given) + ", expected a path or null");
        }
        if (Status started = cap.start(path, format); !started.ok()) return started.error();
        // Answers the path in use, which the caller cannot know when it passed null.
        return Json(path.string());
    });
    app.commands.add("capture_stop", RunMode::Pooled,
                     [&cap](const Args&) -> Reply { return state_json(cap.stop(), false); });
    app.commands.add("capture_status", RunMode::Inline,
                     [&cap](const Args&) -> Reply { return state_json(cap.status(), true); });
}

}  // namespace tidewire::app
