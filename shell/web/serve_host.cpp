#include "shell/web/serve_host.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <malloc.h>

#include <atomic>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/content_policy.h"
#include "app/delivery_pacer.h"
#include "app/logging.h"
#include "core/assets/assets.h"
#include "core/common/thread_name.h"
#include "shell/web/connection_limit.h"
#include "shell/web/downloads.h"
#include "shell/web/ipc_message.h"
#include "shell/web/request_guard.h"

namespace tidewire::web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kHttpHeaderLimit = 8 * 1024;
// How long accepting pauses when the process is out of descriptors.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

struct Shared {
    app::Application& app;
    app::Dispatcher& dispatcher;
    ServeOptions options;
    std::unique_ptr<RequestGuard> guard{};
    // Shared with the application's save hook, which outlives this host.
    std::shared_ptr<DownloadStore> downloads;
    ConnectionLimit connections{options.max_connections};
    // Parses large messages away from the network thread.
    net::thread_pool parse_pool{2};
    // Clients attached to the event hub, detached when the host stops.
    std::mutex clients_mutex{};
    std::vector<std::weak_ptr<EventSink>> clients{};
    // Set once the network thread has ended: clients may then be torn down anywhere.
    std::atomic<bool> stopped{false};
};

app::PacerLimits pacer_limits(const ServeOptions& options) {
    app::PacerLimits limits;
    limits.window_bytes = options.data_window_bytes;
    limits.backlog_bytes = options.data_backlog_bytes;
    limits.other_bytes = options.max_queued_bytes;
    return limits;
}

// One WebSocket client of /ipc. It is also an event sink of the application:
// events are serialised once and handed to the client's pacer, which holds
// received data until the page acknowledges it.
class IpcClient : public EventSink, public std::enable_shared_from_this<IpcClient> {
public:
    IpcClient(tcp::socket socket, Shared& shared, ConnectionLimit::Slot slot, app::WireForm form)
        : ws_(std::make_unique<websocket::stream<beast::tcp_stream>>(std::move(socket))),
          shared_(shared),
          slot_(std::move(slot)),
          form_(std::move(form)),
          pacer_(form_, pacer_limits(shared.options)) {}

    // The last reference may go on any thread (an event emitter's copy of the
    // sink list). The socket belongs to the network thread, so it is closed
    // there; once that thread has ended, closing here is safe.
    ~IpcClient() override {
        if (shared_.stopped.load()) return;
        auto executor = ws_->get_executor();
        net::post(executor, [ws = std::shared_ptr<websocket::stream<beast::tcp_stream>>(std::move(ws_))] {});
    }

    void start(http::request<http::empty_body> request) {
        // Answers go out at once: without this a large answer's last segment
        // waits for the page's delayed acknowledgement (tens of milliseconds)
        // while data messages keep the connection busy.
        beast::error_code ignored;
        beast::get_lowest_layer(*ws_).socket().set_option(tcp::no_delay(true), ignored);
        ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // Messages are read frame by frame so that an oversized one can be
        // answered with an error instead of closing the connection.
        ws_->read_message_max(0);
        ws_->async_accept(request, beast::bind_front_handler(&IpcClient::on_accept, shared_from_this()));
    }

    void emit(const std::string& event, Json payload) override {
        emit_text(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    }

    void emit_text(const std::string& event, std::string payload_json) override {
        std::string msg = "{\"event\":" + Json(event).dump() + ",\"payload\":";
        msg.reserve(msg.size() + payload_json.size() + 1);
        msg += payload_json;
        msg += '}';
        enqueue(std::move(msg));
    }

    // Any thread (the reader's). Never blocks on the network.
    void emit_data(const DataBatch& batch) override {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            pacer_.push_data(batch);
            if (writing_) return;
            writing_ = true;
        }
        net::post(ws_->get_executor(), [self = shared_from_this()] { self->write_next(); });
    }

private:
    void on_accept(beast::error_code ec) {
        if (ec) return;
        shared_.app.events.attach(shared_from_this());
        std::lock_guard lock(shared_.clients_mutex);
        std::erase_if(shared_.clients, [](const auto& w) { return w.expired(); });
        shared_.clients.push_back(weak_from_this());
        read_some();
    }

    void read_some() {
        ws_->async_read_some(chunk_.prepare(64 * 1024),
                             beast::bind_front_handler(&IpcClient::on_read, shared_from_this()));
    }

    void on_read(beast::error_code ec, std::size_t n) {
        if (ec) {
            close();
            return;
        }
        chunk_.commit(n);
        if (!oversized_) {
            if (message_.size() + chunk_.size() > shared_.options.max_message_bytes) {
                oversized_ = true;
                message_.clear();
                message_.shrink_to_fit();
            } else {
                auto data = chunk_.data();
                message_.append(static_cast<const char*>(data.data()), data.size());
            }
        }
        chunk_.consume(chunk_.size());
        if (ws_->is_message_done()) {
            const bool oversized = std::exchange(oversized_, false);
            if (oversized) {
                reply_error(nullptr, "message too large (limit " + std::to_string(shared_.options.max_message_bytes) +
                                         " bytes)");
            } else if (message_.size() >= shared_.options.large_message_bytes) {
                parse_off_thread(std::exchange(message_, std::string()));
                return;  // reading resumes once the message is handled
            } else {
                handle_message(message_, false);
            }
            message_.clear();
        }
        read_some();
    }

    // A large message is parsed on the worker pool; this client reads nothing
    // more until then (its calls keep their order, and one large message at a
    // time is held per client), while every other client is served.
    void parse_off_thread(std::string text) {
        net::post(shared_.parse_pool, [self = shared_from_this(), text = std::move(text)]() mutable {
            if (self->shared_.options.before_large_parse) self->shared_.options.before_large_parse();
            self->handle_message(text, true);
            text = std::string();
            malloc_trim(0);
            net::post(self->ws_->get_executor(), [self] { self->read_some(); });
        });
    }

    // Any thread: the network thread, or a parse worker for large messages
    // (acknowledgements are small, so they are always read on the network thread).
    void handle_message(std::string_view text, bool large) {
        if (!large) {
            if (auto seq = app::parse_acknowledgement(text)) return acknowledge(*seq);
        }
        auto parsed = read_ipc_call(text);
        if (auto* refusal = std::get_if<IpcRefusal>(&parsed)) {
            reply_error(refusal->id, refusal->text);
            return;
        }
        auto& call = std::get<IpcCall>(parsed);
        std::weak_ptr<IpcClient> weak = shared_from_this();
        const std::size_t limit = shared_.options.max_answer_bytes;
        shared_.dispatcher.call(
            call.cmd, std::move(call.args), [weak, id = call.id.dump(), limit, large](app::Reply reply) {
                auto self = weak.lock();
                if (!self) return;
                std::string answer = reply.envelope(id);
                if (answer.size() > limit) {
                    answer = app::Reply(CommandError("error.task", "answer too large for the connection (" +
                                                                       std::to_string(answer.size()) +
                                                                       " bytes, limit " + std::to_string(limit) + ")"))
                                 .envelope(id);
                }
                self->enqueue(std::move(answer));
                // The arguments of a large call are gone by now: give their memory back.
                if (large) net::post(self->shared_.parse_pool, [] { malloc_trim(0); });
            });
    }

    void reply_error(const Json& id, const std::string& text) {
        Json answer = Json::object();
        answer["id"] = id;
        answer["err"] = text;
        enqueue(answer.dump());
    }

    // Any thread. Never blocks on the network.
    void enqueue(std::string text) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            if (!pacer_.push_other(std::move(text))) {
                // The socket takes nothing at all: drop this client; the others keep their events.
                closed_ = true;
                pacer_ = app::DeliveryPacer(form_);
                net::post(ws_->get_executor(), [self = shared_from_this()] { self->force_close(); });
                return;
            }
            if (writing_) return;
            writing_ = true;
        }
        net::post(ws_->get_executor(), [self = shared_from_this()] { self->write_next(); });
    }

    // Network thread: the page has run its listeners for data up to `seq`.
    void acknowledge(std::uint64_t seq) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            pacer_.acknowledge(seq);
            if (writing_) return;
            writing_ = true;
        }
        write_next();
    }

    // Network thread; one write at a time, `writing_` set by whoever started it.
    void write_next() {
        {
            std::lock_guard lock(mutex_);
            auto next = closed_ ? std::nullopt : pacer_.next();
            if (!next) {
                writing_ = false;
                return;
            }
            current_ = std::move(next->text);
            current_binary_ = next->binary;
        }
        ws_->binary(current_binary_);
        ws_->async_write(net::buffer(current_), beast::bind_front_handler(&IpcClient::on_write, shared_from_this()));
    }

    void on_write(beast::error_code ec, std::size_t) {
        current_.clear();
        if (ec) {
            close();
            return;
        }
        write_next();
    }

    void force_close() {
        shared_.app.events.detach(this);
        beast::error_code ignored;
        beast::get_lowest_layer(*ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(*ws_).close();
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            pacer_ = app::DeliveryPacer(form_);
        }
        shared_.app.events.detach(this);
    }

    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws_;
    Shared& shared_;
    ConnectionLimit::Slot slot_;
    beast::flat_buffer chunk_;
    std::string message_;
    bool oversized_ = false;

    app::WireForm form_;
    std::mutex mutex_;
    app::DeliveryPacer pacer_;
    bool writing_ = false;
    bool closed_ = false;
    std::string current_;
    bool current_binary_ = false;
};

// One HTTP connection: checks, assets, downloads, or the upgrade to /ipc.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Shared& shared, ConnectionLimit::Slot slot)
        : stream_(std::move(socket)), shared_(shared), slot_(std::move(slot)) {}

    // The WebSocket origin the page connects to: the Host it was loaded from.
    std::string ws_origin_;

    void start() { read(); }

private:
    // Only the header is read: every check is made on it, and a request that
    // comes with a body is refused without reading the body (nothing served
    // here takes one).
    void read() {
        parser_.emplace();
        parser_->header_limit(kHttpHeaderLimit);
        stream_.expires_after(shared_.options.header_timeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
    }

    void on_read(beast::error_code ec, std::size_t) {
        if (ec) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
            return;
        }
        const bool has_body = !parser_->is_done();
        auto request = parser_->release();
        // The connection cannot be reused after an unread body.
        if (has_body) request.keep_alive(false);
        const auto& guard = *shared_.guard;
        auto header = [&](http::field f) {
            auto v = request[f];
            return std::string_view(v.data(), v.size());
        };
        std::string target(request.target());
        if (request.count(http::field::host) > 1)
            return send(plain(request, http::status::bad_request, "Bad request: more than one Host header\n"));
        if (!guard.host_ok(header(http::field::host)))
            return send(plain(request, http::status::forbidden, "Forbidden: host\n"));
        if (!guard.token_ok(target, header(http::field::cookie)))
            return send(plain(request, http::status::forbidden, "Forbidden: missing or wrong token\n"));
        if (has_body) return send(plain(request, http::status::payload_too_large, "Request bodies are not accepted\n"));

        const std::string path = asset_path(target);
        ws_origin_ = "ws://" + std::string(header(http::field::host));
        if (websocket::is_upgrade(request)) {
            if (path != "/ipc") return send(plain(request, http::status::not_found, "Not found\n"));
            if (request.count(http::field::origin) != 1 || !guard.origin_ok(header(http::field::origin)))
                return send(plain(request, http::status::forbidden, "Forbidden: origin\n"));
            stream_.expires_never();
            // A page that asks for it gets received data in the compact form
            // (binary messages); every other client keeps the JSON form.
            const bool compact = query_param(target, "data") == "compact";
            std::make_shared<IpcClient>(stream_.release_socket(), shared_, std::move(slot_),
                                        compact ? app::websocket_compact_wire_form() : app::websocket_wire_form())
                ->start(std::move(request));
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return send(plain(request, http::status::method_not_allowed, "Method not allowed\n"));

        constexpr std::string_view kDownload = "/download/";
        if (path.rfind(kDownload, 0) == 0) return send(download(request, path.substr(kDownload.size())));
        send(asset(request, path, query_param(target, "token").has_value()));
    }

    using Request = http::request<http::empty_body>;
    using Response = http::response<http::string_body>;

    static Response plain(const Request& req, http::status status, std::string body) {
        Response res{status, req.version()};
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.set(http::field::cache_control, "no-store");
        res.keep_alive(req.keep_alive());
        res.body() = std::move(body);
        res.prepare_payload();
        return res;
    }

    Response asset(const Request& req, const std::string& path, bool set_cookie) {
        auto found = assets::find(path);
        if (!found) return plain(req, http::status::not_found, "Not found\n");
        Response res{http::status::ok, req.version()};
        res.set(http::field::content_type, std::string(found->mime));
        res.set(http::field::cache_control, "no-cache");
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        if (path == "/index.html" || path.ends_with(".html")) {
            res.set("Content-Security-Policy", app::content_security_policy(ws_origin_) + "; frame-ancestors 'none'");
        }
        if (set_cookie) res.set(http::field::set_cookie, shared_.guard->session_cookie());
        std::string accept(req[http::field::accept_encoding]);
        if (accept.find("gzip") != std::string::npos) {
            res.set(http::field::content_encoding, "gzip");
            res.body() = std::string(found->gzip);
        } else {
            res.body() = assets::inflate(*found);
        }
        res.set(http::field::vary, "Accept-Encoding");
        res.keep_alive(req.keep_alive());
        res.prepare_payload();
        if (req.method() == http::verb::head) res.body().clear();
        return res;
    }

    Response download(const Request& req, const std::string& id) {
        auto d = shared_.downloads->take(id);
        if (!d) return plain(req, http::status::not_found, "Not found\n");
        Response res{http::status::ok, req.version()};
        res.set(http::field::content_type, "application/octet-stream");
        res.set(http::field::cache_control, "no-store");
        // The name is only a suggestion to the browser; quote it safely.
        std::string safe;
        for (char c : d->filename)
            safe.push_back((c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c);
        res.set(http::field::content_disposition, "attachment; filename=\"" + safe + "\"");
        res.keep_alive(req.keep_alive());
        res.body() = std::move(d->content);
        res.prepare_payload();
        return res;
    }

    void send(Response response) {
        auto res = std::make_shared<Response>(std::move(response));
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (ec || !res->keep_alive()) {
                beast::error_code ignored;
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                return;
            }
            self->read();
        });
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    ConnectionLimit::Slot slot_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
};

}  // namespace

struct ServeHost::Impl {
    Impl(app::Application& app, app::Dispatcher& dispatcher, ServeOptions options,
         std::shared_ptr<DownloadStore> downloads)
        : shared{app, dispatcher, std::move(options), nullptr, std::move(downloads)} {}

    void accept() {
        acceptor->async_accept(net::make_strand(context), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted) return;
            if (ec) return out_of_resources(ec) ? pause_accepting(ec) : accept();
            if (auto slot = shared.connections.try_take()) {
                refusing = false;
                std::make_shared<HttpSession>(std::move(socket), shared, std::move(*slot))->start();
            } else {
                if (!std::exchange(refusing, true))
                    app::logger()->warn("serve: {} connections open, refusing more", shared.connections.max());
                beast::error_code ignored;
                socket.close(ignored);
            }
            accept();
        });
    }

    static bool out_of_resources(const beast::error_code& ec) {
        return ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
               ec.value() == ENFILE;
    }

    // Out of descriptors: the pending connection stays queued in the kernel
    // and would fail again at once, so wait before the next try.
    void pause_accepting(const beast::error_code& ec) {
        if (!std::exchange(paused, true)) app::logger()->warn("serve: cannot accept ({}), pausing", ec.message());
        accept_timer.expires_after(kAcceptBackoff);
        accept_timer.async_wait([this](beast::error_code wait_ec) {
            if (wait_ec) return;
            paused = false;
            accept();
        });
    }

    Shared shared;
    net::io_context context;
    std::optional<tcp::acceptor> acceptor;
    net::steady_timer accept_timer{context};
    bool refusing = false;  // network thread only
    bool paused = false;    // network thread only
    std::thread thread;
    std::uint16_t port = 0;
};

app::MakeHostHooks serve_hooks(std::shared_ptr<DownloadStore> downloads) {
    return [downloads = std::move(downloads)](app::EventHub& events) {
        app::HostHooks hooks;
        // Owns what it uses: pooled save jobs may still run it after the host has stopped.
        hooks.save_host = [downloads, &events](const app::SaveRequest& req) -> Result<bool> {
            std::string id = downloads->add({req.filename, req.content});
            Json payload = Json::object();
            payload["url"] = "/download/" + id;
            payload["filename"] = req.filename;
            events.emit("host:download", std::move(payload));
            return true;
        };
        return hooks;
    };
}

ServeHost::ServeHost(app::Application& app, app::Dispatcher& dispatcher, ServeOptions options,
                     std::shared_ptr<DownloadStore> downloads)
    : impl_(std::make_unique<Impl>(app, dispatcher, std::move(options), std::move(downloads))) {}

ServeHost::~ServeHost() { stop(); }

void ServeHost::start() {
    auto& s = impl_->shared;
    if (s.options.token.empty()) s.options.token = random_token();
    auto address = net::ip::make_address(s.options.host);
    tcp::endpoint endpoint(address, s.options.port);
    impl_->acceptor.emplace(impl_->context);
    impl_->acceptor->open(endpoint.protocol());
    impl_->acceptor->set_option(net::socket_base::reuse_address(true));
    impl_->acceptor->bind(endpoint);
    impl_->acceptor->listen(net::socket_base::max_listen_connections);
    impl_->port = impl_->acceptor->local_endpoint().port();
    s.guard = std::make_unique<RequestGuard>(s.options.host, impl_->port, s.options.token);

    impl_->accept();
    impl_->thread = std::thread([this] {
        set_thread_name("serve-net");
        impl_->context.run();
    });
}

void ServeHost::stop() {
    if (!impl_ || !impl_->thread.joinable()) return;
    net::post(impl_->context, [this] {
        beast::error_code ignored;
        if (impl_->acceptor) impl_->acceptor->close(ignored);
        impl_->accept_timer.cancel();
    });
    impl_->context.stop();
    impl_->thread.join();
    impl_->shared.parse_pool.join();
    impl_->shared.stopped = true;
    std::lock_guard lock(impl_->shared.clients_mutex);
    for (auto& weak : impl_->shared.clients)
        if (auto client = weak.lock()) impl_->shared.app.events.detach(client.get());
    impl_->shared.clients.clear();
}

std::uint16_t ServeHost::port() const { return impl_->port; }
const std::string& ServeHost::token() const { return impl_->shared.options.token; }

std::string ServeHost::url() const {
    std::string host = impl_->shared.options.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(impl_->port) + "/?token=" + token();
}

}  // namespace tidewire::web
