// A `tidewire serve` host on a free loopback port with a real application,
// and the client helpers its tests share.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "app/application.h"
#include "shell/web/serve_host.h"

namespace tidewire_test {

// A plain TCP connection for requests a proper client would never send. Reads
// wait at most 20 s, so a test fails instead of hanging.
class RawConnection {
public:
    // Does not throw when the connection fails; the outcome is kept for connected(), which a test
    // should check before it sends.
    explicit RawConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns the descriptor, and a copy would close it a second time.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the whole test process. The result is ignored, so a test judges the outcome by
    // what it reads back.
    void send(const std::string& text) { (void)!::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    // What arrives before the peer closes (or the wait ends); "timeout" when
    // nothing came and the connection stayed open.
    std::string read_until_close() {
        std::string out;
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                out.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            // An expired receive timeout shows up as EAGAIN or EWOULDBLOCK. "timeout" is returned
            // just when no byte came before it; a peer that closes without sending gives an empty
            // string, so the two cases stay distinct.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return out.empty() ? "timeout" : out;
            return out;
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

using namespace tidewire;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Runs the host inside the test process. A test calls start() first, since the client helpers
// connect to the port it stores.
class ServeHostTest : public ::testing::Test {
protected:
    // Replaces the caller's port and token but keeps the other options. Port 0 lets the system
    // pick a free port, so the real number is read back after the host has started.
    void start(web::ServeOptions options = {}) {
        options.port = 0;
        options.token = "test-token";
        host_ = std::make_unique<web::ServeHost>(app_, dispatcher_, options, downloads_);
        host_->start();
        port_ = host_->port();
    }
    void TearDown() override {
        // A test that never called start() has no host to stop.
        if (host_) host_->stop();
    }

    std::string hostport() const { return "127.0.0.1:" + std::to_string(port_); }

    // One plain HTTP GET; answers the status code.
    int get(const std::string& target, const std::string& host_header = {}) {
        // Each request has its own context and connection, and the calls block. A network error
        // throws instead of giving a status.
        net::io_context ctx;
        beast::tcp_stream stream(ctx);
        stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_));
        // 11 is Beast's notation for HTTP/1.1.
        http::request<http::empty_body> req{http::verb::get, target, 11};
        // A test passes its own Host value to see how the server treats a foreign one; empty means
        // the matching one.
        req.set(http::field::host, host_header.empty() ? hostport() : host_header);
        http::write(stream, req);
        beast::flat_buffer buf;
        http::response<http::string_body> res;
        http::read(stream, buf, res);
        return res.result_int();
    }

    // `ctx` must outlive the returned stream, which uses its executor. A failed connect or
    // handshake throws, which handshake_status() can turn into a number.
    std::unique_ptr<websocket::stream<tcp::socket>> connect_ws(net::io_context& ctx, const std::string& origin,
                                                               const std::string& target = "/ipc?token=test-token") {
        auto ws = std::make_unique<websocket::stream<tcp::socket>>(ctx);
        ws->next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_));
        ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
            // An empty origin leaves the header out altogether, which differs from sending an
            // empty one.
            if (!origin.empty()) r.set(http::field::origin, origin);
        }));
        ws->handshake(hostport(), target);
        return ws;
    }

    // Blocks until one whole message has arrived, and throws if the connection closes first or the
    // text is not JSON.
    static Json read_json(websocket::stream<tcp::socket>& ws) {
        beast::flat_buffer buf;
        ws.read(buf);
        return Json::parse(beast::buffers_to_string(buf.data()));
    }

    // Runs `fn` and reports 101 if it returns normally. 403 stands for a declined upgrade of any
    // kind, because the server's actual status is not looked at; other Beast system errors, such
    // as a refused connection, give -1.
    static int handshake_status(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const beast::system_error& e) {
            if (e.code() == websocket::error::upgrade_declined) return 403;
            return -1;
        }
        return 101;
    }

    // The order of these members matters. Each is built from those above it: the application takes
    // the download store, and the dispatcher takes the application's commands. Destruction runs in
    // reverse, so the host goes before the objects it was given.
    std::shared_ptr<web::DownloadStore> downloads_ = std::make_shared<web::DownloadStore>();
    app::Application app_{web::serve_hooks(downloads_)};
    app::Dispatcher dispatcher_{app_.commands};
    std::unique_ptr<web::ServeHost> host_;
    std::uint16_t port_ = 0;
};

}  // namespace tidewire_test
