// One top-level window holding one web view: the main window or the splash.
//
// The page talks to the core through the script message handler "tidewire"
// (window.webkit.messageHandlers.tidewire.postMessage({cmd, args}), answered
// {ok: value} or {err: error}); the window operations of the custom title bar
// (window_show, window_minimize, window_toggle_maximize, window_close,
// window_is_maximized, window_start_drag) are answered here for the calling
// window, everything else goes to the core's dispatcher. Events reach the page
// as window.__tidewireEvent(name, payload), queued while a page is loading.
//
// Threads: GTK main thread only, except `Responder::send`.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/common/json.h"

namespace tidewire::shell {

struct WindowConfig {
    std::string label;
    std::string page;  // below tidewire://app/
    int width = 0;
    int height = 0;
    int min_width = 0;  // 0: no minimum
    int min_height = 0;
    bool resizable = true;
    bool transparent = false;
    bool keep_above = false;
    bool skip_taskbar = false;
};

// Answers one message of the page; `send` may be called from any thread, once.
class Responder {
public:
    Responder(WebKitScriptMessageReply* reply, JSCContext* context);
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    void send(const Json& answer);
    // An answer already written as JSON text, handed to the page as it is.
    void send_text(std::string answer_json);

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

class WebWindow {
public:
    using CommandHandler =
        std::function<void(const std::string& cmd, Json args, std::shared_ptr<Responder> responder)>;

    WebWindow(const WindowConfig& config, WebKitWebContext* context, CommandHandler on_command,
              std::function<void(WebWindow&)> on_destroyed);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return config_.label; }
    bool alive() const { return window_ != nullptr; }
    GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

    void load();
    void show();
    void focus();
    void close();
    void minimize();
    void toggle_maximize();
    bool maximized() const;
    void start_drag();

    // Runs `script` in the page now, or once the page has loaded. `done`, if
    // given, is called on the main thread once the script has run (or will
    // never run: failed, dropped before the page loaded, window gone).
    void deliver(const std::string& script, std::function<void()> done = {});

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    // Window operations of the calling window; false when `cmd` is not one.
    bool window_command(const std::string& cmd, Responder& responder);
    void notify_resize();

    WindowConfig config_;
    CommandHandler on_command_;
    std::function<void(WebWindow&)> on_destroyed_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool loaded_ = false;
    bool resize_pending_ = false;
    struct PendingScript {
        std::string script;
        std::function<void()> done;
    };
    std::deque<PendingScript> pending_;
    std::size_t dropped_ = 0;
    // Expires with the object: deferred callbacks check it before touching `this`.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace tidewire::shell
