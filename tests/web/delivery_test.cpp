// Delivery to a slow page, against the real `tidewire serve` with a loopback
// TCP device that streams as fast as the program reads: the page holds its
// acknowledgements back, then acknowledges slowly. The host must keep the
// page connected, answer its commands while the device floods, keep at most
// 4 MiB of data unacknowledged, and account for every byte:
// bytes in serial:data + bytes in serial:overrun = bytes the device sent.
// Both wire forms: the default JSON text and the compact binary form a page
// asks for with /ipc?data=compact.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/common/json.h"

using namespace tidewire;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

// Device bytes in a compact (binary) serial:data message, with its seq: the
// header's item sizes, which must add up to the bytes after the header.
std::optional<std::pair<std::uint64_t, std::uint64_t>> read_compact(std::string_view message) {
    if (message.size() < 4) return std::nullopt;
    std::uint32_t header_size = 0;
    for (int i = 3; i >= 0; --i)
        header_size = header_size << 8 | static_cast<std::uint8_t>(message[static_cast<std::size_t>(i)]);
    if (message.size() - 4 < header_size) return std::nullopt;
    Json header = Json::parse(message.substr(4, header_size), nullptr, false);
    if (!header.is_object() || header["event"] != "serial:data") return std::nullopt;
    std::uint64_t bytes = 0;
    for (const auto& item : header["payload"]) bytes += item["size"].get<std::uint64_t>();
    if (bytes != message.size() - 4 - header_size) return std::nullopt;
    return std::pair{header["seq"].get<std::uint64_t>(), bytes};
}

// Elements of every "data" array in a serial:data message.
std::uint64_t count_data_bytes(std::string_view text) {
    constexpr std::string_view key = R"("data":[)";
    std::uint64_t count = 0;
    for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, at)) {
        at += key.size();
        const auto end = text.find(']', at);
        if (end == at) continue;
        count += 1 + static_cast<std::uint64_t>(std::count(text.begin() + at, text.begin() + end, ','));
        at = end;
    }
    return count;
}

// `tidewire serve` on a free port, with its own config, state and data folders.
class ServeProcess {
public:
    ServeProcess() {
        char templ[] = "/tmp/tw-delivery-XXXXXX";
        home_ = mkdtemp(templ);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            std::string v(*e);
            if (!v.starts_with("XDG_") && !v.starts_with("HOME=")) env_text.push_back(v);
        }
        env_text.push_back("XDG_CONFIG_HOME=" + (home_ / "config").string());
        env_text.push_back("XDG_STATE_HOME=" + (home_ / "state").string());
        env_text.push_back("XDG_DATA_HOME=" + (home_ / "data").string());
        env_text.push_back("HOME=" + home_.string());
        std::vector<char*> envp;
        for (auto& v : env_text) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string bin = TIDEWIRE_BIN;
        std::vector<std::string> args = {bin, "serve", "--host", "127.0.0.1", "--port", "0", "--token", "delivery"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // The first line names the port: "Tidewire serving http://127.0.0.1:PORT/?token=delivery".
        std::string line;
        char c;
        while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        auto at = line.find("127.0.0.1:");
        if (at != std::string::npos) port_ = line.substr(at + 10, line.find('/', at) - at - 10);
    }
    ~ServeProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        std::error_code ec;
        // TIDEWIRE_KEEP_TEST_HOME keeps the program's folders (its crash.log) for a look.
        if (!std::getenv("TIDEWIRE_KEEP_TEST_HOME")) std::filesystem::remove_all(home_, ec);
    }
    const std::string& port() const { return port_; }
    bool running() const { return pid_ > 0 && kill(pid_, 0) == 0; }

private:
    pid_t pid_ = -1;
    std::filesystem::path home_;
    std::string port_;
};

// A TCP device on loopback: once the program connects, writes text lines as
// fast as the program reads them until stopped; counts what it handed over.
class FloodDevice {
public:
    FloodDevice() : acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] {
            tcp::socket socket(io_);
            beast::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec) return;
            std::string chunk;
            for (int i = 0; chunk.size() < 64 * 1024; ++i) chunk += "line " + std::to_string(i) + " of the flood\r\n";
            while (!stop_) {
                net::write(socket, net::buffer(chunk), ec);
                if (ec) break;
                sent_ += chunk.size();
            }
            // Stay connected until the test ends: every byte sent is then delivered.
            while (!quit_) std::this_thread::sleep_for(10ms);
        });
    }
    ~FloodDevice() {
        stop_ = quit_ = true;
        beast::error_code ec;
        acceptor_.close(ec);
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    void stop() { stop_ = true; }
    std::uint64_t sent() const { return sent_; }

private:
    net::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, quit_{false};
    std::atomic<std::uint64_t> sent_{0};
};

// The page's side of /ipc: reads every message, counts data and overrun
// bytes, and acknowledges only when the test says so.
class SlowPage {
public:
    SlowPage(const std::string& port, bool compact) : ws_(io_) {
        ws_.next_layer().connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(std::stoi(port))));
        const std::string origin = "http://127.0.0.1:" + port;
        ws_.set_option(websocket::stream_base::decorator(
            [origin](websocket::request_type& req) { req.set(beast::http::field::origin, origin); }));
        ws_.read_message_max(256u << 20);
        ws_.handshake("127.0.0.1:" + port, compact ? "/ipc?data=compact&token=delivery" : "/ipc?token=delivery");
        read_next();
    }

    // Sends a call; the answer shows up in `answer(id)` while pumping.
    void call(long id, const std::string& cmd, const Json& args) {
        send(Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
    }
    std::optional<Json> answer(long id) const {
        for (const auto& a : answers_)
            if (a["id"] == id) return a;
        return std::nullopt;
    }
    // Acknowledges every data message received so far.
    void acknowledge_all() {
        if (acked_ == last_seq_) return;
        acked_ = last_seq_;
        unacked_bytes_ = 0;
        send(R"({"ack":)" + std::to_string(acked_) + "}");
    }

    // Reads for up to `d`, or until `until` holds.
    void pump(std::chrono::milliseconds d, const std::function<bool()>& until = {}) {
        const auto deadline = Clock::now() + d;
        while (failure_.empty() && Clock::now() < deadline && !(until && until())) {
            io_.run_one_for(10ms);
            if (io_.stopped()) io_.restart();
        }
    }

    std::uint64_t data_bytes = 0, overrun_bytes = 0;
    std::size_t max_unacked_bytes = 0;  // the most data message bytes ever held unacknowledged
    bool seqs_in_order = true;
    std::size_t binary_messages = 0;
    std::string failure_;

private:
    void send(const std::string& text) {
        beast::error_code ec;
        ws_.write(net::buffer(text), ec);
        if (ec) failure_ = "write: " + ec.message();
    }
    void read_next() {
        ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t n) {
            if (ec) {
                failure_ = "read: " + ec.message();
                return;
            }
            const std::string text = beast::buffers_to_string(buffer_.cdata());
            buffer_.consume(buffer_.size());
            if (ws_.got_binary()) {
                auto data = read_compact(text);
                if (!data) {
                    failure_ = "malformed compact data message";
                    return;
                }
                if (data->first != last_seq_ + 1) seqs_in_order = false;
                last_seq_ = data->first;
                data_bytes += data->second;
                unacked_bytes_ += n;
                max_unacked_bytes = std::max(max_unacked_bytes, unacked_bytes_);
                ++binary_messages;
            } else if (text.starts_with(R"({"event":"serial:data",)")) {
                // Counted from the text: parsing megabytes of numbers into a
                // tree would make this page slower than the host it tests.
                const auto seq = std::stoull(text.substr(text.rfind(R"("seq":)") + 6));
                if (seq != last_seq_ + 1) seqs_in_order = false;
                last_seq_ = seq;
                data_bytes += count_data_bytes(text);
                unacked_bytes_ += n;
                max_unacked_bytes = std::max(max_unacked_bytes, unacked_bytes_);
            } else {
                Json msg = Json::parse(text);
                if (msg.contains("id")) {
                    answers_.push_back(std::move(msg));
                } else if (msg["event"] == "serial:overrun") {
                    overrun_bytes += msg["payload"]["bytes"].get<std::uint64_t>();
                }
            }
            read_next();
        });
    }

    net::io_context io_;
    websocket::stream<tcp::socket> ws_;
    beast::flat_buffer buffer_;
    std::vector<Json> answers_;
    std::uint64_t last_seq_ = 0, acked_ = 0;
    std::size_t unacked_bytes_ = 0;
};

const Json kSerialConfig = {{"baudRate", 115200}, {"dataBits", 8},   {"stopBits", 1},
                            {"parity", "none"},   {"rtscts", false}, {"xonxoff", false}};

}  // namespace

class DeliveryForms : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(BothForms, DeliveryForms, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compact" : "Json"; });

TEST_P(DeliveryForms, SlowPageKeepsItsConnectionItsAnswersAndAnAccountForEveryByte) {
    const bool compact = GetParam();
    ServeProcess serve;
    ASSERT_FALSE(serve.port().empty()) << "tidewire serve did not start";
    FloodDevice device;
    SlowPage page(serve.port(), compact);

    long id = 1;
    page.call(id, "serial_configure_framing", {{"timeoutMs", 100}, {"rule", {{"kind", "timeout"}}}, {"generation", 1}});
    page.call(++id, "serial_open",
              {{"path", "TCP-C:127.0.0.1:" + std::to_string(device.port())}, {"config", kSerialConfig}});
    page.pump(10s, [&] { return page.answer(id).has_value(); });
    ASSERT_TRUE(page.answer(id)) << page.failure_;
    ASSERT_TRUE(page.answer(id)->contains("ok")) << page.answer(id)->dump();

    // The page acknowledges nothing while the device sends far more than the
    // host may hold for it: the host sends at most its window and discards
    // the oldest waiting data.
    page.pump(60s, [&] { return device.sent() > (200u << 20); });
    ASSERT_GT(device.sent(), 200u << 20) << "the device could not flood: " << page.failure_;
    EXPECT_LE(page.max_unacked_bytes, 4u << 20);

    // A command during the flood is answered within a second.
    const auto asked = Clock::now();
    page.call(++id, "platform_info", Json::object());
    page.pump(10s, [&] { return page.answer(id).has_value(); });
    ASSERT_TRUE(page.answer(id)) << page.failure_;
    EXPECT_LT(Clock::now() - asked, 1s);

    // The device stops; the page catches up slowly, acknowledging what it has
    // every 20 ms, until every byte the device sent is accounted for.
    device.stop();
    std::this_thread::sleep_for(50ms);
    const auto settled = [&] { return page.data_bytes + page.overrun_bytes == device.sent(); };
    for (auto deadline = Clock::now() + 90s; !settled() && Clock::now() < deadline && page.failure_.empty();) {
        page.pump(20ms);
        page.acknowledge_all();
    }
    EXPECT_TRUE(page.failure_.empty()) << "the slow page was disconnected: " << page.failure_;
    EXPECT_EQ(page.data_bytes + page.overrun_bytes, device.sent())
        << "data " << page.data_bytes << " + overrun " << page.overrun_bytes;
    EXPECT_GT(page.data_bytes, 0u);
    EXPECT_GT(page.overrun_bytes, 0u);
    EXPECT_TRUE(page.seqs_in_order);
    EXPECT_LE(page.max_unacked_bytes, 4u << 20);
    // Each client gets the form it asked for, and only that one.
    if (compact)
        EXPECT_GT(page.binary_messages, 0u);
    else
        EXPECT_EQ(page.binary_messages, 0u);

    RecordProperty("device_bytes", std::to_string(device.sent()));
    RecordProperty("data_bytes", std::to_string(page.data_bytes));
    RecordProperty("overrun_bytes", std::to_string(page.overrun_bytes));
    // Still connected and answered.
    page.call(++id, "serial_close", Json::object());
    page.pump(10s, [&] { return page.answer(id).has_value(); });
    EXPECT_TRUE(page.answer(id).has_value());
    EXPECT_TRUE(serve.running());
}
