/*
 * Builds a GTK window around a WebKit view and carries traffic both ways between the page and the
 * program. A page message enters through on_message and is either handled at once by
 * window_command or passed to on_command_ with a shared Responder, whose answer goes back through
 * post_to_main. Scripts for the page go through deliver, which evaluates or queues them depending
 * on loaded_; on_load_changed sets that flag and drains the queue. on_destroy nulls window_ and
 * view_ together while the WebWindow itself may live on, so methods such as show and deliver test
 * them first.
 */
#include "shell/gtk/web_window.h"

#include "app/logging.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/page_script.h"

namespace tidewire::shell {

namespace {

// Events held for a page that has not loaded; beyond this the oldest go.
constexpr std::size_t kMaxPendingScripts = 4096;

std::shared_ptr<spdlog::logger> log() {
    static const auto l = app::make_logger("tidewire_gtk");
    return l;
}

// Wraps a result for the page: ok(true) gives {"ok":true}, and ok(nullptr) gives {"ok":null} for
// commands with nothing to report.
Json ok(Json value) {
    Json out = Json::object();
    out["ok"] = std::move(value);
    return out;
}

Json err(Json error) {
    Json out = Json::object();
    out["err"] = std::move(error);
    return out;
}

}  // namespace

// Takes its own references, because the answer may be sent long after the signal handler that
// supplied the reply and context has returned.
Responder::Responder(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

Responder::~Responder() {
    // The last owner may be a worker thread: release the WebKit objects on the main thread.
    auto* reply = reply_;
    auto* context = context_;
    // The lambda runs after this object is gone, so it captures the copied pointers and not
    // `this`.
    post_to_main([reply, context] {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
}

// Writes compact JSON. Invalid UTF-8 in a string is replaced with U+FFFD, where the library's
// default would throw.
void Responder::send(const Json& answer) { send_text(answer.dump(-1, ' ', false, Json::error_handler_t::replace)); }

// The queued lambda gets references of its own, so it does not depend on the Responder outliving
// it, and releases both once it has answered.
void Responder::send_text(std::string text) {
    auto* reply = webkit_script_message_reply_ref(reply_);
    auto* context = JSC_CONTEXT(g_object_ref(context_));
    post_to_main([reply, context, text = std::move(text)] {
        // Sent as text: the page script parses it, keeping the keys in order.
        JSCValue* value = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
}

// Builds the window hidden and wires its signals; fetching the page is left to load(). The
// handlers receive a raw `this`, which is why the destructor disconnects them.
WebWindow::WebWindow(const WindowConfig& config, WebKitWebContext* context, CommandHandler on_command,
                     std::function<void(WebWindow&)> on_destroyed)
    : config_(config), on_command_(std::move(on_command)), on_destroyed_(std::move(on_destroyed)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, "Tidewire");
    gtk_window_set_default_size(w, config_.width, config_.height);
    // A positive min_width switches on the minimum for both dimensions; min_height alone has no
    // effect.
    if (config_.min_width > 0) gtk_widget_set_size_request(window_, config_.min_width, config_.min_height);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(w, config_.resizable);
    gtk_window_set_decorated(w, FALSE);  // the page draws its own title bar
    gtk_window_set_keep_above(w, config_.keep_above);
    gtk_window_set_skip_taskbar_hint(w, config_.skip_taskbar);
    gtk_window_set_skip_pager_hint(w, config_.skip_taskbar);
    // Transparency takes three parts: a visual with an alpha channel, a window background that GTK
    // does not paint, and the clear view background set further down. The visual has to be chosen
    // before the window is realised; if the screen offers no RGBA visual, the default one stays.
    if (config_.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
        gtk_widget_set_app_paintable(window_, TRUE);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Connected before the handler is registered, so that no message arrives without a listener.
    // The detail after "::" must match the registered name.
    g_signal_connect(content, "script-message-with-reply-received::tidewire", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "tidewire", nullptr);

    // The context and the content manager can be given only at construction, hence g_object_new
    // with properties.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content, nullptr));
    g_object_unref(content);  // the view holds it
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    const char* devtools = g_getenv("TIDEWIRE_DEVTOOLS");
    // The first character decides: "1" turns the tools on, while "true", an empty value or an
    // unset variable leaves them off.
    webkit_settings_set_enable_developer_extras(settings, devtools && *devtools == '1');
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    const char* console = g_getenv("TIDEWIRE_WEB_CONSOLE");
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, console && *console == '1');
    if (config_.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // Size changes and state changes such as maximising share one handler, because the page learns
    // of both through the same event.
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));  // the window itself stays hidden until asked
}

// If on_destroy has already run, there is no widget left to release. Otherwise the handlers are
// disconnected first, so that gtk_widget_destroy does not reach on_destroy, and through it
// on_destroyed_, with an object that is being destructed.
WebWindow::~WebWindow() {
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
        g_signal_handlers_disconnect_by_data(content, this);
        gtk_widget_destroy(window_);
    }
}

void WebWindow::load() {
    std::string uri = std::string(kOrigin) + "/" + config_.page;
    webkit_web_view_load_uri(view_, uri.c_str());
}

void WebWindow::show() {
    if (window_) gtk_widget_show(window_);
}

void WebWindow::focus() {
    if (window_) gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
}

void WebWindow::close() {
    if (window_) gtk_widget_destroy(window_);  // on_destroy clears the pointers
}

void WebWindow::minimize() {
    if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}

// A window that is not resizable ignores the request, though window_command still answers ok.
void WebWindow::toggle_maximize() {
    if (!window_ || !config_.resizable) return;
    if (maximized()) gtk_window_unmaximize(GTK_WINDOW(window_));
    else gtk_window_maximize(GTK_WINDOW(window_));
}

bool WebWindow::maximized() const { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }

// The request comes from page script, so there is no GDK event to take the button and position
// from. The pointer is queried for its root coordinates instead, and button 1 matches the page
// script, which reacts to the left button alone.
void WebWindow::start_drag() {
    if (!window_) return;
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
}

// With no view, `done` is called before this returns. In a loaded page the evaluation is
// asynchronous and `done` follows from its completion callback. Otherwise script and callback wait
// together in pending_.
void WebWindow::deliver(const std::string& script, std::function<void()> done) {
    if (!view_) {
        if (done) done();
        return;
    }
    if (loaded_) {
        if (!done) {
            webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
            return;
        }
        // The view is kept alive by the pending call, so the callback always
        // comes; it takes back ownership of `done`.
        auto* finished = std::make_unique<std::function<void()>>(std::move(done)).release();
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
                GError* error = nullptr;
                // A script that throws gives null and sets `error`. `done` is called either way:
                // it reports that the script is over, not that it succeeded.
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
                    g_object_unref(value);
                if (error) g_error_free(error);
                (*fn)();
            },
            finished);
        return;
    }
    // With 4096 scripts waiting, the oldest makes room for the new one. Its `done` is still
    // called, so that a sender waiting for it is released. The warning is logged for the window's
    // first drop only.
    if (pending_.size() >= kMaxPendingScripts) {
        if (pending_.front().done) pending_.front().done();
        pending_.pop_front();
        if (dropped_++ == 0) log()->warn("window '{}': page not loaded, dropping its oldest events", config_.label);
    }
    pending_.push_back({script, std::move(done)});
}

// Returning false leaves the responder unused, so on_message can pass it on to on_command_.
bool WebWindow::window_command(const std::string& cmd, Responder& responder) {
    if (cmd == "window_show") show();
    else if (cmd == "window_minimize") minimize();
    else if (cmd == "window_toggle_maximize") toggle_maximize();
    else if (cmd == "window_close") close();
    else if (cmd == "window_start_drag") start_drag();
    else if (cmd == "window_is_maximized") {
        responder.send(ok(maximized()));
        return true;
    } else {
        return false;
    }
    // Also reached after window_close: the responder holds its own references and does not need
    // the window that has just been destroyed.
    responder.send(ok(nullptr));
    return true;
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    auto responder = std::make_shared<Responder>(reply, jsc_value_get_context(value));
    char* text = jsc_value_to_json(value, 0);
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object and so fails the check below.
    Json message = text ? Json::parse(text, nullptr, false) : Json();
    g_free(text);
    auto cmd = message.is_object() ? message.find("cmd") : message.end();
    if (!message.is_object() || cmd == message.end() || !cmd->is_string()) {
        responder->send(err("invalid message: expected {cmd, args}"));
        return TRUE;
    }
    std::string name = cmd->get<std::string>();
    Json args = Json::object();
    // Missing or null args become {}; a value of another type is passed on unchanged.
    if (auto a = message.find("args"); a != message.end() && !a->is_null()) args = *a;
    if (self->window_command(name, *responder)) return TRUE;
    self->on_command_(name, std::move(args), std::move(responder));
    return TRUE;  // answered later, from the dispatcher's reply
}

// A new load clears loaded_ again, so scripts sent during a reload wait for the next page and do
// not run in the one being replaced.
void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        self->loaded_ = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        self->loaded_ = true;
        // loaded_ must already be true here; otherwise deliver would append each script to the
        // queue again and the loop would not end.
        while (!self->pending_.empty() && self->view_) {
            PendingScript next = std::move(self->pending_.front());
            self->pending_.pop_front();
            self->deliver(next.script, std::move(next.done));
        }
    }
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    // Requests for a new window are dropped, whatever their address, including links with
    // target="_blank".
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        std::string uri = webkit_uri_request_get_uri(request);
        std::string own = std::string(kOrigin) + "/";
        if (uri.compare(0, own.size(), own) != 0 && uri != "about:blank") {
            log()->warn("window '{}': navigation to {} refused", self->config_.label, uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;  // WebKit's default handling
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    if (!self->resize_pending_) {
        self->resize_pending_ = true;
        // Coalesce a burst of configure events into one notification.
        post_to_main([self, token = std::weak_ptr<int>(self->lifetime_)] {
            if (token.expired()) return;
            // Cleared before notifying, so that a change arriving from now on queues a fresh
            // notification.
            self->resize_pending_ = false;
            self->notify_resize();
        });
    }
    // Lets GTK go on handling the event; TRUE would stop it here.
    return FALSE;
}

void WebWindow::notify_resize() {
    // The token in on_configure shows that the object still exists, not its window, which may have
    // been destroyed since the event.
    if (!window_) return;
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    Json payload = Json::object();
    payload["width"] = w;
    payload["height"] = h;
    payload["maximized"] = maximized();
    deliver("window.__tidewireEvent(\"window:resized\", " + payload.dump() + ");");
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    // Cleared before the callbacks below, so that a `done` that calls deliver again is answered at
    // once and does not reach a view being torn down.
    self->window_ = nullptr;
    self->view_ = nullptr;
    // Moved to a local so that callbacks cannot change the deque during the loop.
    auto pending = std::move(self->pending_);
    self->pending_.clear();
    for (auto& p : pending)
        if (p.done) p.done();
    // Comes last: nothing here touches `self` after the owner has been told.
    if (self->on_destroyed_) self->on_destroyed_(*self);
}

}  // namespace tidewire::shell
