// TCP server link. One "tcp-accept" thread accepts clients; each client gets a
// "tcp-client" thread that queues what it receives. Handles read from the one
// shared queue (all clients as one stream) and write to every client.
//
// Ownership: handles share a `ServerLink`; the accept and client threads share
// only the `ServerState`. Dropping the last handle destroys the link, which
// stops and joins the threads.
//
// Bounds, whatever the peers do: at most kMaxTcpClients clients at a time
// (later connections are closed at once and logged), and at most
// kTcpQueueLimit bytes waiting in the queue plus one chunk per client. While
// the queue is full the client threads stop reading their sockets, so the
// kernel's window holds the senders back, as a TCP client link gets it.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include <chrono>

#include "core/common/errno_text.h"
#include "core/common/thread_name.h"
#include "core/transport/net.h"
#include "core/transport/open.h"
#include "core/transport/socket_io.h"
#include "core/transport/unique_fd.h"

namespace tidewire::transport {
namespace {

constexpr int kListenBacklog = 128;
constexpr std::size_t kClientChunk = 4096;

struct ServerState {
    std::atomic<bool> stop{false};

    struct Client {
        std::uint64_t id;
        UniqueFd fd;  // the list's socket; the client thread reads a duplicate
    };
    std::mutex clients_mutex;
    std::vector<Client> clients;  // in the order accepted

    std::mutex queue_mutex;
    std::condition_variable queue_ready;  // a chunk was queued
    std::condition_variable queue_space;  // the queue fell below its limit
    std::deque<std::vector<std::uint8_t>> queue;
    std::size_t queued_bytes = 0;

    // Waits until the queue has room (or the link stops); false when stopping.
    bool wait_for_room() {
        std::unique_lock lock(queue_mutex);
        while (queued_bytes >= kTcpQueueLimit) {
            if (stop.load()) return false;
            queue_space.wait_for(lock, kReceiveWait);
        }
        return !stop.load();
    }

    void push(std::vector<std::uint8_t> chunk) {
        {
            std::lock_guard lock(queue_mutex);
            queued_bytes += chunk.size();
            queue.push_back(std::move(chunk));
        }
        queue_ready.notify_one();
    }

    // Removes the oldest chunk; the lock must be held and the queue not empty.
    std::vector<std::uint8_t> pop_locked() {
        std::vector<std::uint8_t> chunk = std::move(queue.front());
        queue.pop_front();
        queued_bytes -= chunk.size();
        return chunk;
    }

    void drop_client(std::uint64_t id) {
        std::lock_guard lock(clients_mutex);
        std::erase_if(clients, [id](const Client& c) { return c.id == id; });
    }
};

void run_client(std::shared_ptr<ServerState> state, std::uint64_t id, UniqueFd fd) {
    set_thread_name("tcp-client");
    std::vector<std::uint8_t> buffer(kClientChunk);
    // Nothing is read while the queue is full: the bytes wait in the kernel.
    while (state->wait_for_room()) {
        ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
        if (n > 0) {
            state->push(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        break;  // the client closed, or the connection failed
    }
    state->drop_client(id);
}

class Acceptor {
public:
    Acceptor(std::shared_ptr<ServerState> state, UniqueFd listener)
        : state_(std::move(state)), listener_(std::move(listener)) {}

    void run() {
        set_thread_name("tcp-accept");
        while (!state_->stop.load()) {
            reap_finished();
            pollfd p{listener_.get(), POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(kReceiveWait.count()));
            if (ready <= 0) continue;
            UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) {
                // Out of descriptors and the like: back off instead of spinning
                // on a listener that stays readable.
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    std::this_thread::sleep_for(kReceiveWait);
                continue;
            }
            if (client_count() >= kMaxTcpClients) {
                refuse(std::move(client));
                continue;
            }
            add_client(std::move(client));
        }
        for (auto& t : threads_) t.thread.join();
    }

private:
    struct ClientThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void add_client(UniqueFd socket) {
        set_no_delay(socket.get());  // a latency nicety; the link works without it
        if (!set_receive_timeout(socket.get(), kReceiveWait)) return;
        UniqueFd reader = duplicate_fd(socket.get());
        if (!reader) return;
        const std::uint64_t id = next_id_++;
        {
            std::lock_guard lock(state_->clients_mutex);
            // Teardown sets the flag before it empties the list, so a client
            // accepted at that moment is either emptied with the rest or refused here.
            if (state_->stop.load()) return;
            state_->clients.push_back({id, std::move(socket)});
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread t([state = state_, id, reader = std::move(reader), done]() mutable {
                run_client(std::move(state), id, std::move(reader));
                done->store(true);
            });
            threads_.push_back({std::move(t), std::move(done)});
        } catch (const std::system_error&) {
            state_->drop_client(id);
        }
    }

    std::size_t client_count() {
        std::lock_guard lock(state_->clients_mutex);
        return state_->clients.size();
    }

    // Closes a connection beyond the client limit. Logged at most once a
    // second (with the count since the last line), so a peer that keeps
    // connecting cannot flood the log.
    void refuse(UniqueFd client) {
        client.reset();
        ++refused_;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_refusal_log_ < std::chrono::seconds(1)) return;
        last_refusal_log_ = now;
        spdlog::warn("TCP server: {} connection(s) refused, already {} clients connected (the limit)", refused_,
                     kMaxTcpClients);
        refused_ = 0;
    }

    void reap_finished() {
        threads_.remove_if([](ClientThread& t) {
            if (!t.done->load()) return false;
            t.thread.join();
            return true;
        });
    }

    std::shared_ptr<ServerState> state_;
    UniqueFd listener_;
    std::list<ClientThread> threads_;
    std::uint64_t next_id_ = 0;
    std::uint64_t refused_ = 0;  // since the last log line
    std::chrono::steady_clock::time_point last_refusal_log_{};
};

class ServerLink {
public:
    ServerLink(std::shared_ptr<ServerState> state, std::thread accept_thread)
        : state_(std::move(state)), accept_thread_(std::move(accept_thread)) {}
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    ~ServerLink() {
        state_->stop.store(true);
        {
            std::lock_guard lock(state_->clients_mutex);
            for (auto& c : state_->clients) ::shutdown(c.fd.get(), SHUT_RDWR);
            state_->clients.clear();
        }
        // The accept thread joins the client threads, which leave within one
        // receive wait now that their connections are shut down.
        accept_thread_.join();
    }

    ServerState& state() { return *state_; }

private:
    std::shared_ptr<ServerState> state_;
    std::thread accept_thread_;
};

class TcpServerHandle final : public Transport {
public:
    explicit TcpServerHandle(std::shared_ptr<ServerLink> link) : link_(std::move(link)) {}

    ReadResult read(std::span<std::uint8_t> buffer) override {
        if (buffer.empty()) return {};
        if (pending_offset_ < pending_.size()) return take_pending(buffer);
        auto& state = link_->state();
        std::unique_lock lock(state.queue_mutex);
        if (!state.queue_ready.wait_for(lock, kReceiveWait, [&] { return !state.queue.empty(); }))
            return {ReadStatus::Timeout, 0, {}};
        pending_ = state.pop_locked();
        lock.unlock();
        state.queue_space.notify_all();
        pending_offset_ = 0;
        return take_pending(buffer);
    }

    Status write_all(std::span<const std::uint8_t> bytes) override {
        auto& state = link_->state();
        std::lock_guard lock(state.clients_mutex);
        if (state.clients.empty()) return CommandError("error.serial.io", "no TCP client connected");
        // A client that cannot take the bytes is dropped; the others still get them.
        std::erase_if(state.clients, [&](const ServerState::Client& c) {
            if (send_all(c.fd.get(), bytes)) return false;
            ::shutdown(c.fd.get(), SHUT_RDWR);
            return true;
        });
        return ok_status();
    }

    Result<TransportPtr> try_clone() override {
        return TransportPtr(std::make_unique<TcpServerHandle>(link_));
    }

private:
    ReadResult take_pending(std::span<std::uint8_t> buffer) {
        std::size_t n = std::min(buffer.size(), pending_.size() - pending_offset_);
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pending_offset_), n, buffer.begin());
        pending_offset_ += n;
        return {ReadStatus::Data, n, {}};
    }

    std::shared_ptr<ServerLink> link_;
    std::vector<std::uint8_t> pending_;  // the rest of a chunk that did not fit
    std::size_t pending_offset_ = 0;
};

}  // namespace

Result<TransportPtr> open_tcp_server(const std::string& rest) {
    const std::string text = trim_blanks(rest);
    auto address = resolve(rest);
    if (!address) return address.error();

    // Non-blocking: the accept thread polls it so that it can notice the stop flag.
    UniqueFd listener(::socket(address->family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return CommandError("error.net.open", text + ": " + errno_text(errno));
    // Lets a server be reopened on its port while old connections linger in TIME_WAIT.
    int on = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener.get(), address->get(), address->length) != 0 ||
        ::listen(listener.get(), kListenBacklog) != 0)
        return CommandError("error.net.open", text + ": " + errno_text(errno));

    auto state = std::make_shared<ServerState>();
    std::thread accept_thread;
    try {
        accept_thread = std::thread([acceptor = std::make_shared<Acceptor>(state, std::move(listener))] {
            acceptor->run();
        });
    } catch (const std::system_error& e) {
        return CommandError("error.net.open", e.code().message());
    }
    return TransportPtr(std::make_unique<TcpServerHandle>(
        std::make_shared<ServerLink>(std::move(state), std::move(accept_thread))));
}

}  // namespace tidewire::transport
