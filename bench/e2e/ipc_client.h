// A client of the serve host's WebSocket (`/ipc?token=T`): calls commands and
// hands every message it reads (answers and events) to a handler. With
// `compact` it asks for received data in the compact binary form
// (`/ipc?data=compact&token=T`), as the interface's page does.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tidewire::bench {

class IpcClient {
public:
    // `binary`: a data message of the compact form.
    using Handler = std::function<void(std::string_view message, bool binary)>;

    // Connects and upgrades; throws std::exception with the reason on failure.
    IpcClient(const std::string& host, const std::string& port, const std::string& token, bool compact = false);

    // Every message read, in order (events arrive between answers too).
    void on_message(Handler handler) { handler_ = std::move(handler); }

    // Sends {"id","cmd","args"} and waits for the answer with that id.
    // Returns the answer object, or nullopt when none came within `patience`.
    std::optional<nlohmann::json> call(const std::string& cmd, const nlohmann::json& args,
                                       std::chrono::milliseconds patience);

    // Sends one message as it is (an acknowledgement); false when the socket failed.
    bool send(const std::string& text);

    // Reads messages for `duration`.
    void pump(std::chrono::milliseconds duration);

    const std::string& failure() const { return failure_; }  // read error, if any

private:
    void read_next();

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    boost::beast::flat_buffer buffer_;
    Handler handler_;
    std::string failure_;
    long next_id_ = 1;
    long waiting_id_ = 0;
    std::optional<nlohmann::json> answer_;
};

}  // namespace tidewire::bench
