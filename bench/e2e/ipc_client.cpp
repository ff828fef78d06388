/*
 * Runs a WebSocket client on the caller's own thread. One asynchronous read is kept pending and
 * re-armed after each message, but it makes progress only while call or pump runs io_; writes
 * block. The read handler passes messages to call through waiting_id_ and answer_, and a non-empty
 * failure_ ends both waiting loops.
 */
#include "bench/e2e/ipc_client.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket.hpp>

namespace tidewire::bench {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

IpcClient::IpcClient(const std::string& host, const std::string& port, const std::string& token, bool compact)
    : ws_(io_) {
    tcp::resolver resolver(io_);
    boost::asio::connect(ws_.next_layer(), resolver.resolve(host, port));
    const std::string origin = "http://" + host + ":" + port;
    // The decorator edits the upgrade request, so it must be set before the handshake sends that
    // request.
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
        req.set(beast::http::field::origin, origin);
    }));
    ws_.read_message_max(256 * 1024 * 1024);
    ws_.handshake(host + ":" + port, std::string(compact ? "/ipc?data=compact&token=" : "/ipc?token=") + token);
    read_next();
}

void IpcClient::read_next() {
    ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
        // No new read is started after an error, so the connection delivers nothing more and
        // failure_ keeps the reason.
        if (ec) {
            failure_ = ec.message();
            if (ws_.reason().code != websocket::close_code::none)
                failure_ += " (the host closed with code " + std::to_string(ws_.reason().code) + " \"" +
                            std::string(ws_.reason().reason.data(), ws_.reason().reason.size()) + "\")";
            return;
        }
        const auto data = buffer_.cdata();
        const std::string_view text(static_cast<const char*>(data.data()), data.size());
        const bool binary = ws_.got_binary();
        // Parsing is limited to text messages that could be the awaited answer, which keeps bulk
        // data cheap. A message of 1 MiB (1 << 20 bytes) or more is not considered as an answer,
        // though the handler still gets it.
        if (!binary && waiting_id_ != 0 && text.find("\"id\"") != std::string_view::npos && text.size() < 1 << 20) {
            auto parsed = nlohmann::json::parse(text, nullptr, false);
            if (parsed.is_object() && parsed.value("id", 0L) == waiting_id_) answer_ = std::move(parsed);
        }
        // The text is a view into buffer_, so the handler must run before consume and must copy
        // whatever it wants to keep.
        if (handler_) handler_(text, binary);
        buffer_.consume(buffer_.size());
        read_next();
    });
}

std::optional<nlohmann::json> IpcClient::call(const std::string& cmd, const nlohmann::json& args,
                                              std::chrono::milliseconds patience) {
    // Ids start at 1, leaving 0 to mean that no call is waiting. They are not reused, so a late
    // answer to call 3 cannot be taken for the answer to call 4.
    waiting_id_ = next_id_++;
    answer_.reset();
    const std::string text = nlohmann::json{{"id", waiting_id_}, {"cmd", cmd}, {"args", args}}.dump();
    beast::error_code ec;
    ws_.write(boost::asio::buffer(text), ec);
    if (ec) {
        if (failure_.empty()) failure_ = "sending " + cmd + ": " + ec.message();
        waiting_id_ = 0;
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!answer_ && failure_.empty() && std::chrono::steady_clock::now() < deadline) {
        // Short slices let the loop look at the deadline and failure_ again even when no message
        // arrives.
        io_.run_one_for(std::chrono::milliseconds(50));
        // An io_context that runs out of work stops, and later runs return at once until it is
        // restarted.
        if (io_.stopped()) io_.restart();
    }
    waiting_id_ = 0;
    // Moving out leaves the optional engaged with an emptied value, which is why each call resets
    // answer_ first.
    return std::move(answer_);
}

bool IpcClient::send(const std::string& text) {
    beast::error_code ec;
    ws_.write(boost::asio::buffer(text), ec);
    if (ec && failure_.empty()) failure_ = "sending: " + ec.message();
    return !ec;
}

void IpcClient::pump(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (failure_.empty() && std::chrono::steady_clock::now() < deadline) {
        io_.run_one_until(deadline);
        if (io_.stopped()) io_.restart();
    }
}

}  // namespace tidewire::bench
