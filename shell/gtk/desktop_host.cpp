#include "shell/gtk/desktop_host.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/config_files.h"
#include "app/delivery_pacer.h"
#include "app/logging.h"
#include "app/save_file.h"
#include "app/window_host.h"
#include "shell/gtk/data_script.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/save_dialog.h"
#include "shell/gtk/web_window.h"
#include "shell/gtk/window_icon.h"

namespace tidewire::shell {

// The windows, owned by the main thread. Closed windows stay in the list as
// dead objects until the host ends, so deferred callbacks never dangle.
struct WindowList {
    std::vector<std::unique_ptr<WebWindow>> list;
    // True while the host runs: operations from other threads answer at once
    // otherwise instead of waiting for a loop that is not running.
    std::atomic<bool> running{false};

    WebWindow* find(const std::string& label) {
        for (auto& w : list) {
            if (w->alive() && w->label() == label) return w.get();
        }
        return nullptr;
    }
};

namespace {

std::shared_ptr<spdlog::logger> log() {
    static const auto l = app::make_logger("tidewire_gtk");
    return l;
}

// app_ready's and the splash reaper's view of the windows; any thread.
class DesktopWindows final : public app::WindowHost {
public:
    explicit DesktopWindows(std::shared_ptr<WindowList> windows) : windows_(std::move(windows)) {}

    std::vector<std::string> labels() override {
        auto w = windows_;
        if (!w->running) return {};
        auto r = call_on_main([w] {
            std::vector<std::string> out;
            if (!w->running) return out;
            for (auto& win : w->list) {
                if (win->alive()) out.push_back(win->label());
            }
            return out;
        });
        return r ? *r : std::vector<std::string>{};
    }
    Status show(const std::string& label) override {
        return on_window(label, [](WebWindow& w) { w.show(); });
    }
    Status focus(const std::string& label) override {
        return on_window(label, [](WebWindow& w) { w.focus(); });
    }
    Status close(const std::string& label) override {
        return on_window(label, [](WebWindow& w) { w.close(); });
    }

private:
    template <class F>
    Status on_window(const std::string& label, F op) {
        auto w = windows_;
        if (!w->running) return CommandError("error.window", "the window system is not running");
        auto r = call_on_main([w, label, op]() -> Status {
            if (!w->running) return CommandError("error.window", "the window system is not running");
            WebWindow* win = w->find(label);
            if (!win) return CommandError("error.window", "no window labelled " + label);
            op(*win);
            return ok_status();
        });
        if (!r) return CommandError("error.window", "the window system did not answer");
        return *r;
    }

    std::shared_ptr<WindowList> windows_;
};

// Forwards the core's events to every page, in order, on the main thread.
// Each window has its own pacer: received data goes out one script at a time,
// in the compact form (data_script.h), the script's completion being the
// page's acknowledgement; answers' and other events' scripts never wait for
// it. A page that falls far behind gets a `serial:overrun` count instead of an
// ever longer queue of scripts.
class PageEvents final : public EventSink {
public:
    explicit PageEvents(std::shared_ptr<WindowList> windows) : state_(std::make_shared<State>()) {
        state_->windows = std::move(windows);
        // The windows are fixed once the host is built; closed ones stay in the list.
        for (auto& w : state_->windows->list) state_->feeds.push_back(std::make_unique<Feed>(w.get()));
    }

    void emit(const std::string& event, Json payload) override {
        emit_text(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    }

    void emit_text(const std::string& event, std::string payload_json) override {
        const std::string call = "f(" + Json(event).dump() + "," + payload_json + ");";
        {
            std::lock_guard lock(state_->mutex);
            for (auto& feed : state_->feeds) {
                if (feed->closed) continue;
                if (!feed->pacer.push_other(call) && !std::exchange(feed->warned, true))
                    log()->warn("window '{}': its page takes no events; they are piling up", feed->label);
            }
        }
        schedule(state_);
    }

    void emit_data(const DataBatch& batch) override {
        {
            std::lock_guard lock(state_->mutex);
            for (auto& feed : state_->feeds)
                if (!feed->closed) feed->pacer.push_data(batch);
        }
        schedule(state_);
    }

private:
    // One window's pacing. `window` is touched on the main thread only.
    struct Feed {
        explicit Feed(WebWindow* w) : window(w), label(w->label()), pacer(script_wire_form()) {}
        WebWindow* window;
        std::string label;
        app::DeliveryPacer pacer;
        bool data_in_flight = false;
        bool closed = false;
        bool warned = false;
    };

    struct State {
        std::mutex mutex;
        std::vector<std::unique_ptr<Feed>> feeds;
        bool scheduled = false;
        std::shared_ptr<WindowList> windows;
    };

    static void schedule(const std::shared_ptr<State>& state) {
        {
            std::lock_guard lock(state->mutex);
            if (std::exchange(state->scheduled, true)) return;
        }
        post_to_main([state] { flush(state); });
    }

    // Main thread.
    static void flush(const std::shared_ptr<State>& state) {
        {
            std::lock_guard lock(state->mutex);
            state->scheduled = false;
        }
        if (!state->windows->running) return;
        for (auto& feed : state->feeds) send(state, *feed);
    }

    // Main thread: one script with everything this window may have now.
    static void send(const std::shared_ptr<State>& state, Feed& feed) {
        std::vector<app::DeliveryPacer::Message> messages;
        std::uint64_t data_seq = 0;
        {
            std::lock_guard lock(state->mutex);
            if (feed.closed) return;
            if (!feed.window->alive()) {
                feed.closed = true;
                feed.pacer = app::DeliveryPacer(script_wire_form());
                return;
            }
            while (auto m = feed.pacer.next(!feed.data_in_flight)) {
                if (m->seq != 0) {
                    data_seq = m->seq;
                    feed.data_in_flight = true;
                }
                messages.push_back(std::move(*m));
            }
        }
        if (messages.empty()) return;
        // Written outside the lock: the reader thread pushes data meanwhile.
        std::string script = "(() => { const f = window.__tidewireEvent; ";
        for (const auto& m : messages) script += m.binary ? data_script(m.text) : m.text;
        script += " })();";
        if (data_seq == 0) {
            feed.window->deliver(script);
            return;
        }
        feed.window->deliver(script, [state, &feed, data_seq] {
            {
                std::lock_guard lock(state->mutex);
                feed.pacer.acknowledge(data_seq);
                feed.data_in_flight = false;
            }
            if (state->windows->running) send(state, feed);
        });
    }

    std::shared_ptr<State> state_;
};

gboolean on_quit_signal(gpointer data) {
    auto* windows = static_cast<WindowList*>(data);
    log()->info("quit requested by signal");
    if (WebWindow* main = windows->find("main"))
        main->close();
    else
        gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

// On a blocking-pool thread: the chosen path, or nothing when the user
// cancelled or the program is ending.
std::optional<std::string> choose_path(const std::shared_ptr<WindowList>& windows, const std::string& name) {
    if (!windows->running) return std::nullopt;
    auto chosen = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = chosen->get_future();
    post_to_main([windows, chosen, name] {
        WebWindow* main = windows->running ? windows->find("main") : nullptr;
        if (!windows->running) {
            chosen->set_value(std::nullopt);
            return;
        }
        show_save_dialog(main ? main->gtk_window() : nullptr, name,
                         [chosen](std::optional<std::string> path) { chosen->set_value(std::move(path)); });
    });
    // The user may take long; stop waiting only when the program ends.
    while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
        if (!windows->running) return std::nullopt;
    }
    return future.get();
}

// On a blocking-pool thread: the dialog on the main thread, then the write here.
Result<bool> save_through_dialog(const std::shared_ptr<WindowList>& windows, const app::SaveRequest& request) {
    auto path = choose_path(windows, request.filename);
    if (!path) return false;
    if (auto err = app::write_whole_file(*path, request.content)) return CommandError("error.save", *err);
    return true;
}

class DesktopHost {
public:
    DesktopHost(app::Application& app, std::shared_ptr<WindowList> windows, const DesktopOptions& options)
        : app_(app),
          assets_(options.assets ? options.assets : embedded_assets()),
          windows_(std::move(windows)),
          dispatcher_(app.commands) {
        WebKitWebsiteDataManager* data = nullptr;
        if (auto dir = app::data_dir()) {
            std::string base = (*dir / "webview").string();
            std::string cache = (*dir / "webview-cache").string();
            data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                   cache.c_str(), nullptr);
        } else {
            log()->warn("no data folder: the interface's storage will not be kept");
            data = webkit_website_data_manager_new_ephemeral();
        }
        context_ = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        register_asset_scheme(context_, &assets_);

        auto on_command = [this](const std::string& cmd, Json args, std::shared_ptr<Responder> responder) {
            dispatcher_.call(cmd, std::move(args),
                             [responder](app::Reply reply) { responder->send_text(reply.envelope()); });
        };
        auto on_destroyed = [](WebWindow& w) {
            log()->info("window '{}' closed", w.label());
            if (w.label() == "main" && gtk_main_level() > 0) gtk_main_quit();
        };

        WindowConfig main{"main", options.main_page, 1280, 800, 960, 660, true, false, false, false};
        WindowConfig splash{"splash", "splash.html", 220, 230, 0, 0, false, true, true, true};
        for (const auto& config : {main, splash}) {
            windows_->list.push_back(std::make_unique<WebWindow>(config, context_, on_command, on_destroyed));
        }

        windows_->running = true;
        events_ = std::make_shared<PageEvents>(windows_);
        app_.events.attach(events_);

        std::vector<std::string> labels;
        for (auto& w : windows_->list) labels.push_back(w->label());
        app::logger()->info("setup: webview windows = {}", app::format_labels(labels));
        for (auto& w : windows_->list) w->load();

        signal_sources_[0] = g_unix_signal_add(SIGINT, on_quit_signal, windows_.get());
        signal_sources_[1] = g_unix_signal_add(SIGTERM, on_quit_signal, windows_.get());
    }

    ~DesktopHost() {
        windows_->running = false;
        for (guint id : signal_sources_) g_source_remove(id);
        app_.events.detach(events_.get());
        // The application's window and save hooks stay: a pooled job may still
        // run them, and with `running` false they answer at once.
        for (auto& w : windows_->list) w->close();
        // Let WebKit finish with the views (and hand storage to its processes).
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        windows_->list.clear();
        g_object_unref(context_);
    }

private:
    app::Application& app_;
    AssetSource assets_;
    std::shared_ptr<WindowList> windows_;
    app::Dispatcher dispatcher_;
    WebKitWebContext* context_ = nullptr;
    std::shared_ptr<PageEvents> events_;
    guint signal_sources_[2] = {0, 0};
};

}  // namespace

Desktop::Desktop() : windows_(std::make_shared<WindowList>()) {}
Desktop::~Desktop() = default;

app::HostHooks Desktop::hooks() const {
    app::HostHooks hooks;
    hooks.windows = std::make_shared<DesktopWindows>(windows_);
    hooks.save_host = [windows = windows_](const app::SaveRequest& request) {
        return save_through_dialog(windows, request);
    };
    hooks.choose_save_path = [windows = windows_](const std::string& name) { return choose_path(windows, name); };
    return hooks;
}

int Desktop::run(app::Application& app, int argc, char** argv, const DesktopOptions& options) {
    // The program name becomes the Wayland app id and the X11 window class, which
    // desktops match against com.tidewire.app.desktop (its icon, its name).
    g_set_prgname(kIconName);
    if (!gtk_init_check(&argc, &argv)) {
        log()->error("cannot start the desktop: no display");
        std::fprintf(stderr, "tidewire: cannot open a display (try `tidewire serve`)\n");
        return 1;
    }
    set_default_window_icon();
    {
        DesktopHost host(app, windows_, options);
        gtk_main();
    }
    return 0;
}

}  // namespace tidewire::shell
