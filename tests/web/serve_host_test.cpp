// The serve host over real loopback sockets: every refusal, message errors
// that leave the connection alive, and a stalled client that must not hold
// up the others.
#include "tests/web/serve_fixture.h"

#include <atomic>
#include <thread>

using namespace tidewire_test;

TEST_F(ServeHostTest, HttpRefusalsAndAssets) {
    start();
    EXPECT_EQ(get("/?token=test-token"), 200);
    EXPECT_EQ(get("/"), 403);                               // no token
    EXPECT_EQ(get("/?token=wrong"), 403);                   // wrong token
    EXPECT_EQ(get("/?token=test-token", "evil.example"), 403);  // DNS rebinding
    EXPECT_EQ(get("/?token=test-token", "localhost:" + std::to_string(port_)), 200);
    EXPECT_EQ(get("/../../etc/passwd?token=test-token"), 404);
    EXPECT_EQ(get("/%2e%2e/%2e%2e/etc/passwd?token=test-token"), 404);
    EXPECT_EQ(get("/no-such-file.js?token=test-token"), 404);
    EXPECT_EQ(get("/download/unknown?token=test-token"), 404);
}

TEST_F(ServeHostTest, WebSocketNeedsTokenAndOwnOrigin) {
    start();
    net::io_context ctx;
    const std::string own = "http://" + hostport();
    EXPECT_EQ(handshake_status([&] { connect_ws(ctx, own); }), 101);
    EXPECT_EQ(handshake_status([&] { connect_ws(ctx, "http://evil.example"); }), 403);
    EXPECT_EQ(handshake_status([&] { connect_ws(ctx, ""); }), 403);
    EXPECT_EQ(handshake_status([&] { connect_ws(ctx, own, "/ipc"); }), 403);
    EXPECT_EQ(handshake_status([&] { connect_ws(ctx, own, "/ipc?token=nope"); }), 403);
}

TEST_F(ServeHostTest, CallsAnswerAndBadMessagesKeepTheConnection) {
    start();
    net::io_context ctx;
    auto ws = connect_ws(ctx, "http://" + hostport());

    ws->write(net::buffer(std::string(R"({"id":7,"cmd":"platform_info","args":{}})")));
    Json answer = read_json(*ws);
    EXPECT_EQ(answer["id"], 7);
    EXPECT_EQ(answer["ok"]["isWin"], false);

    ws->write(net::buffer(std::string(R"({"id":8,"cmd":"nope"})")));
    EXPECT_EQ(read_json(*ws).dump(), R"({"id":8,"err":"Command nope not found"})");

    for (std::string bad : {std::string("not json"), std::string("[1,2]"), std::string(R"({"cmd":"platform_info"})"),
                            std::string(R"({"id":9})")}) {
        ws->write(net::buffer(bad));
        Json err = read_json(*ws);
        EXPECT_TRUE(err["err"].is_string()) << bad;
    }

    // A message over 16 MiB is refused with an error; the connection lives on.
    std::string huge = R"({"id":10,"cmd":"platform_info","args":{"pad":")" + std::string(16u << 20, 'x') + "\"}}";
    ws->write(net::buffer(huge));
    Json too_big = read_json(*ws);
    EXPECT_TRUE(too_big["err"].get<std::string>().find("too large") != std::string::npos);

    ws->write(net::buffer(std::string(R"({"id":11,"cmd":"platform_info"})")));
    EXPECT_EQ(read_json(*ws)["id"], 11);
}

TEST_F(ServeHostTest, StalledClientIsDroppedOthersKeepTheirEvents) {
    web::ServeOptions options;
    options.max_queued_bytes = 2u << 20;
    start(options);
    net::io_context ctx;
    auto stalled = connect_ws(ctx, "http://" + hostport());
    auto reader = connect_ws(ctx, "http://" + hostport());
    // Both clients are attached once each has had a call answered.
    for (auto* ws : {stalled.get(), reader.get()}) {
        ws->write(net::buffer(std::string(R"({"id":1,"cmd":"platform_info"})")));
        read_json(*ws);
    }

    constexpr int kEvents = 3000;
    std::atomic<int> received{0};
    std::atomic<bool> consumer_done{false};
    std::thread consumer([&] {
        try {
            for (int i = 0; i < kEvents; ++i) {
                Json ev = read_json(*reader);
                if (ev["payload"]["n"] != i) break;
                received++;
            }
        } catch (const std::exception&) {
        }
        consumer_done = true;
    });
    const std::string pad(8 * 1024, 'p');
    // Paced by the reading client: never more than 64 events (512 KiB) ahead of
    // it, well inside its 2 MiB allowance however slow the build is, while the
    // stalled client's queue passes the allowance after about 256 events.
    for (int i = 0; i < kEvents; ++i) {
        while (i - received.load() > 64 && !consumer_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        app_.events.emit("test:event", Json{{"n", i}, {"pad", pad}});
    }
    consumer.join();
    EXPECT_EQ(received.load(), kEvents);

    // The stalled client was cut off: draining it ends in an error, not all events.
    int drained = 0;
    try {
        for (;;) {
            read_json(*stalled);
            ++drained;
        }
    } catch (const std::exception&) {
    }
    EXPECT_LT(drained, kEvents);
}
