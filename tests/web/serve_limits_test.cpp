// The serve host against hostile local peers: every bound holds whatever a
// connection sends (or does not send), and the host keeps serving others.
#include "tests/web/serve_fixture.h"

#include <sys/resource.h>

#include <dirent.h>

#include <fstream>
#include <future>
#include <sstream>

using namespace tidewire_test;

namespace {

std::string request_head(const std::string& hostport, const std::string& target, const std::string& extra = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: " + hostport + "\r\n" + extra + "\r\n";
}

int status_of(const std::string& response) {
    if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12) return -1;
    return std::stoi(response.substr(9, 3));
}

// CPU ticks (user + system) of this process's thread named `name`.
long thread_ticks(const std::string& name) {
    long total = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(base + "/comm");
        std::string c;
        std::getline(comm, c);
        if (c != name) continue;
        std::ifstream stat(base + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string f;
        for (int i = 3; i <= 13; ++i) fields >> f;  // state .. cmajflt
        long utime = 0, stime = 0;
        fields >> utime >> stime;
        total += utime + stime;
    }
    ::closedir(dir);
    return total;
}

}  // namespace

// Token, Host and Origin are checked on the header alone: a request that
// announces a body is refused without the body ever being sent.
TEST_F(ServeHostTest, RefusesOnTheHeaderBeforeAnyBody) {
    start();
    const std::string body_header = "Content-Length: 65000\r\n";
    struct Case {
        std::string head;
        int status;
    } cases[] = {
        {"POST /ipc HTTP/1.1\r\nHost: " + hostport() + "\r\n" + body_header + "\r\n", 403},          // no token
        {"POST /?token=test-token HTTP/1.1\r\nHost: evil.example\r\n" + body_header + "\r\n", 403},  // wrong host
        {"POST /?token=test-token HTTP/1.1\r\nHost: " + hostport() + "\r\n" + body_header + "\r\n", 413},
        // Two Host headers: refused even when the first one is right.
        {request_head(hostport(), "/?token=test-token", "Host: evil.example\r\nConnection: close\r\n"), 400},
        {request_head(hostport(), "/?token=test-token", "Connection: close\r\n"), 200},
    };
    for (const auto& c : cases) {
        RawConnection conn(port_);
        conn.send(c.head);
        const std::string response = conn.read_until_close().substr(0, 200);
        EXPECT_EQ(status_of(response), c.status) << c.head << "\n-> " << response;
    }
}

TEST_F(ServeHostTest, SlowHeadersAreCutOff) {
    web::ServeOptions options;
    options.header_timeout = std::chrono::milliseconds(200);
    start(options);
    RawConnection conn(port_);
    conn.send("GET /?token=test-token HTTP/1.1\r\nHo");
    EXPECT_EQ(conn.read_until_close(), "");  // closed by the host, nothing answered
}

TEST_F(ServeHostTest, ConnectionCountIsBounded) {
    web::ServeOptions options;
    options.max_connections = 3;
    start(options);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawConnection>(port_));
    // The host may take a moment to accept the three; then a fourth is closed at once.
    std::string extra_answer = "timeout";
    for (int attempt = 0; attempt < 100 && extra_answer != ""; ++attempt) {
        RawConnection extra(port_);
        extra.send(request_head(hostport(), "/?token=test-token"));
        extra_answer = extra.read_until_close();
    }
    EXPECT_EQ(extra_answer, "");

    // A freed place is taken again.
    idle.pop_back();
    int status = -1;
    for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
        RawConnection again(port_);
        again.send(request_head(hostport(), "/?token=test-token", "Connection: close\r\n"));
        status = status_of(again.read_until_close());
    }
    EXPECT_EQ(status, 200);
}

// Out of descriptors, the network thread waits instead of retrying accept at
// full speed, and takes connections again once descriptors are free.
TEST_F(ServeHostTest, DescriptorExhaustionDoesNotSpin) {
    start();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    int open_now = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++open_now;
        ::closedir(d);
    }
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(open_now + 24);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    {
        // More connections than descriptors are left: the host runs out while
        // some wait in the kernel's queue.
        std::vector<std::unique_ptr<RawConnection>> clients;
        for (int i = 0; i < 16; ++i) clients.push_back(std::make_unique<RawConnection>(port_));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long before = thread_ticks("serve-net");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long spent = thread_ticks("serve-net") - before;
        // A spinning accept loop burns the whole second (about 100 ticks).
        EXPECT_LT(spent, 30) << "serve-net used " << spent << " ticks in one second";
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    int status = -1;
    for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
        RawConnection conn(port_);
        conn.send(request_head(hostport(), "/?token=test-token", "Connection: close\r\n"));
        status = status_of(conn.read_until_close());
    }
    EXPECT_EQ(status, 200);
}

TEST_F(ServeHostTest, DeepNestingIsRefusedAndTheConnectionLives) {
    start();
    net::io_context ctx;
    auto ws = connect_ws(ctx, "http://" + hostport());
    const std::size_t depth = 100000;
    const std::string deep =
        R"({"id":1,"cmd":"platform_info","args":{"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
    ws->write(net::buffer(deep));
    Json refused = read_json(*ws);
    EXPECT_TRUE(refused["err"].get<std::string>().find("nested deeper") != std::string::npos) << refused.dump();
    ws->write(net::buffer(std::string(R"({"id":2,"cmd":"platform_info"})")));
    EXPECT_EQ(read_json(*ws)["id"], 2);
}

TEST_F(ServeHostTest, AnswerTooLargeBecomesAnErrorAnswer) {
    web::ServeOptions options;
    options.max_answer_bytes = 40;
    start(options);
    net::io_context ctx;
    auto ws = connect_ws(ctx, "http://" + hostport());
    ws->write(net::buffer(std::string(R"({"id":4,"cmd":"platform_info"})")));
    Json answer = read_json(*ws);
    EXPECT_EQ(answer["id"], 4);
    EXPECT_EQ(answer["err"]["code"], "error.task") << answer.dump();
    // Small answers still pass.
    ws->write(net::buffer(std::string(R"({"id":5,"cmd":"wave_pause","args":{"paused":false}})")));
    EXPECT_EQ(read_json(*ws).dump(), R"({"id":5,"ok":null})");
}

// While one client's large message is parsed, another client is answered;
// the large call is answered afterwards, before that client's next call.
TEST_F(ServeHostTest, LargeMessageIsParsedOffTheNetworkThread) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> parsing;
    std::atomic<bool> parse_started{false};
    web::ServeOptions options;
    options.large_message_bytes = 64 * 1024;
    options.before_large_parse = [&] {
        if (!parse_started.exchange(true)) parsing.set_value();
        released.wait();
    };
    start(options);
    // However the test ends, the held parse is let go (stopping the host waits for it).
    struct Release {
        std::promise<void>& p;
        bool done = false;
        void now() {
            if (!std::exchange(done, true)) p.set_value();
        }
        ~Release() { now(); }
    } release_guard{release};
    net::io_context ctx;
    auto big = connect_ws(ctx, "http://" + hostport());
    auto small = connect_ws(ctx, "http://" + hostport());

    std::string large = R"({"id":1,"cmd":"platform_info","args":{"pad":[)";
    for (int i = 0; i < 2'000'000; ++i) large += "1,";
    large += "1]}}";
    big->write(net::buffer(large));
    big->write(net::buffer(std::string(R"({"id":2,"cmd":"platform_info"})")));
    ASSERT_EQ(parsing.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

    // The large message is held in its parse; the other client is served.
    small->write(net::buffer(std::string(R"({"id":9,"cmd":"platform_info"})")));
    auto answered = std::async(std::launch::async, [&] { return read_json(*small); });
    const bool served = answered.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    release_guard.now();
    ASSERT_TRUE(served);
    EXPECT_EQ(answered.get()["id"], 9);

    Json first = read_json(*big);
    Json second = read_json(*big);
    EXPECT_EQ(first["id"], 1);
    EXPECT_EQ(first["ok"]["isWin"], false);
    EXPECT_EQ(second["id"], 2);
}

// Clients connect, stall until dropped, or vanish, while another thread emits
// without pause as the serial reader does; at the end the host is destroyed
// while that thread still emits. Under the sanitizer builds this catches a
// client (or its socket) torn down on the emitting thread, or used after the
// host is gone.
TEST_F(ServeHostTest, ClientsComeAndGoWhileAnotherThreadEmits) {
    web::ServeOptions options;
    options.max_queued_bytes = 256u << 10;
    start(options);
    std::atomic<bool> stop_emitting{false};
    std::atomic<long> emitted{0};
    auto emit_loop = [&] {
        const std::string payload = "\"" + std::string(16 * 1024, 'd') + "\"";
        while (!stop_emitting) {
            app_.events.emit_text("serial:data", payload);
            ++emitted;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::thread emitter(emit_loop);
    net::io_context ctx;
    const std::string origin = "http://" + hostport();
    const std::string call = R"({"id":1,"cmd":"platform_info"})";
    for (int round = 0; round < 12; ++round) {
        auto ws = connect_ws(ctx, origin);
        ws->write(net::buffer(call));
        if (round % 2) {
            ws->next_layer().close();  // gone without a close frame
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // stalled: the host drops it
        }
    }
    stop_emitting = true;
    emitter.join();
    EXPECT_GT(emitted.load(), 0);

    // Still serving.
    auto ws = connect_ws(ctx, origin);
    ws->write(net::buffer(call));
    EXPECT_EQ(read_json(*ws)["id"], 1);

    // Destroyed while events keep coming, with a client attached.
    stop_emitting = false;
    std::thread late(emit_loop);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    host_.reset();
    stop_emitting = true;
    late.join();
}
