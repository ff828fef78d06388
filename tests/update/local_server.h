// A small HTTP/1.1 server on 127.0.0.1 for the update tests: fixed answers
// per path, redirects, error statuses and bodies cut short on purpose.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tidewire::testing {

struct Answer {
    int status = 200;
    std::string body;
    std::string location;            // sets a Location header (redirects)
    std::optional<std::size_t> cut;  // send only this many body bytes, then close
    bool no_length = false;          // no Content-Length: the body ends at close

    Answer() = default;
    Answer(int status_, std::string body_ = {}, std::string location_ = {})
        : status(status_), body(std::move(body_)), location(std::move(location_)) {}

    Answer cut_at(std::size_t bytes) const {
        Answer a = *this;
        a.cut = bytes;
        return a;
    }
    Answer without_length() const {
        Answer a = *this;
        a.no_length = true;
        return a;
    }
};

class LocalServer {
public:
    LocalServer();
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    void set(const std::string& path, Answer answer);
    std::string url(const std::string& path) const;
    int hits(const std::string& path);

private:
    void serve(std::stop_token stop);
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> hits_;
    std::jthread thread_;
};

}  // namespace tidewire::testing
