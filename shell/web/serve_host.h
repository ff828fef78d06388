// `tidewire serve`: the core and interface without a window. A loopback HTTP
// server for the embedded assets and a WebSocket (/ipc) for commands, answers
// and events.
//
// Threads: one network thread runs every socket; large messages are parsed on
// a small worker pool; commands go to the dispatcher's pools and their answers
// come back through each client's queue. Events reach each client through its
// own queue, so a slow client never blocks the core. Received data is paced by
// the page's acknowledgements ({"ack": seq}; app/delivery_pacer.h): a slow page
// gets merged messages and, past the backlog bound, a `serial:overrun` count
// instead of being dropped. Only a client whose socket takes nothing at all
// (answers and other events piling up past `max_queued_bytes`) is disconnected.
//
// Received data goes in one of two forms, chosen by the client when it opens
// the socket. By default (the fixed contract) a text message
//   {"event":"serial:data","payload":[{"data":[numbers],...}],"seq":n}.
// A client that opens /ipc?data=compact&token=... (the interface's bridge
// does) gets each `serial:data` as one binary message instead: a 4-byte
// little-endian header length, the header
//   {"event":"serial:data","payload":[{"size":n,...}],"seq":n}
// (items as in the default form with "size" in place of "data"), then the
// items' bytes one after another. Everything else, `serial:overrun` and the
// acknowledgements included, is the same in both forms.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/dispatch.h"
#include "shell/web/downloads.h"

namespace tidewire::web {

struct ServeOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 7878;  // 0 picks a free port
    std::string token;          // empty: a random 128-bit token
    std::size_t max_message_bytes = 16u << 20;
    // Answers and other events a client's socket has not taken; beyond this
    // the client is dropped.
    std::size_t max_queued_bytes = 16u << 20;
    // Received data per client: sent and not acknowledged, and waiting.
    std::size_t data_window_bytes = 4u << 20;
    std::size_t data_backlog_bytes = 64u << 20;
    // Open connections (HTTP and WebSocket together); more are closed at once.
    std::size_t max_connections = 64;
    // A request's header must arrive within this time (also the idle time of a
    // kept-alive HTTP connection); the connection is closed otherwise.
    std::chrono::milliseconds header_timeout{10000};
    // Messages from this size on are parsed on a worker thread, so other
    // clients are served meanwhile; their client reads nothing more until then.
    std::size_t large_message_bytes = 256u << 10;
    // A larger answer is replaced by an error answer (the call fails, the
    // client stays connected).
    std::size_t max_answer_bytes = 8u << 20;
    // Tests only: runs on the worker thread before a large message is parsed.
    std::function<void()> before_large_parse;
};

// The application's hooks under this host: a save puts the file into
// `downloads` and tells the page, which fetches it from /download/<id>. Build
// the application with them and hand the same store to the ServeHost.
app::MakeHostHooks serve_hooks(std::shared_ptr<DownloadStore> downloads);

class ServeHost {
public:
    ServeHost(app::Application& app, app::Dispatcher& dispatcher, ServeOptions options,
              std::shared_ptr<DownloadStore> downloads);
    ~ServeHost();
    ServeHost(const ServeHost&) = delete;
    ServeHost& operator=(const ServeHost&) = delete;

    // Binds and starts serving on a background thread; throws on bind failure.
    void start();
    // Stops accepting, closes every client, joins the thread.
    void stop();

    std::uint16_t port() const;
    const std::string& token() const;
    // http://HOST:PORT/?token=TOKEN
    std::string url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tidewire::web
