/*
 * Serves prepared HTTP answers on loopback, one client at a time, from a background thread that
 * the constructor starts and the destructor stops. A test registers answers by path and points its
 * client at url(); a request whose header arrives is counted, answered with the registered answer
 * or a 404, and its connection closed. The test thread and the server thread share the answers and
 * the hit counts, so both are touched only under the mutex.
 */
#include "local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tidewire::testing {

namespace {

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

void send_all(int fd, const std::string& data) {
    for (std::size_t off = 0; off < data.size();) {
        // send may take only part of the data, so the loop continues from the offset. MSG_NOSIGNAL
        // keeps a client that hung up early from ending the test process with SIGPIPE.
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
    }
}

}  // namespace

LocalServer::LocalServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one; getsockname reads it back for url().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("test server cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() uses the listener at once.
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

LocalServer::~LocalServer() {
    thread_.request_stop();
    // The thread must be finished before the listener is closed, or it could poll a descriptor
    // number that is no longer its own.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

void LocalServer::set(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

std::string LocalServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int LocalServer::hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    // A path that was never requested gets an entry with the count 0.
    return hits_[path];
}

void LocalServer::serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms limit lets an idle loop notice a stop request soon.
        if (::poll(&p, 1, 50) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        ::close(client);
    }
}

void LocalServer::answer(int client) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        // A client that stays silent for two seconds is dropped without being counted.
        if (::poll(&p, 1, 2000) <= 0) return;
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        request.append(buf, static_cast<std::size_t>(n));
    }
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4:
    // "/a".
    auto first_space = request.find(' ');
    auto second_space = request.find(' ', first_space + 1);
    std::string path = request.substr(first_space + 1, second_space - first_space - 1);

    Answer a;
    {
        // The answer is copied under the lock, so that sending to a slow client does not block
        // set() or hits().
        std::lock_guard lock(mutex_);
        ++hits_[path];
        auto it = answers_.find(path);
        if (it == answers_.end())
            a = Answer{404, "not here"};
        else
            a = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) + "\r\n";
    // The length is that of the whole body even when it is cut: 10 bytes cut at 4 promise 10 and
    // send 4, which lets the client notice the loss.
    if (!a.no_length) head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    if (!a.location.empty()) head += "Location: " + a.location + "\r\n";
    head += "Connection: close\r\n\r\n";
    send_all(client, head);
    send_all(client, a.cut ? a.body.substr(0, *a.cut) : a.body);
}

}  // namespace tidewire::testing
