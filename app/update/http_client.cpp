#include "app/update/http_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/version.h"

namespace tidewire::update {

namespace {

// libcurl's process-wide set-up, done once before the first transfer.
struct CurlLibrary {
    CurlLibrary() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlLibrary() { curl_global_cleanup(); }
};

void use_curl() { static const CurlLibrary library; }

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct UrlDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct CurlTextDeleter {
    void operator()(char* p) const { curl_free(p); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

CommandError fail(std::string detail) { return CommandError("error.update", std::move(detail)); }

bool is_loopback(const std::string& host) { return host == "localhost" || host == "[::1]" || host.starts_with("127."); }

struct Address {
    std::string scheme;
    std::string host;
};

std::optional<Address> split_address(const std::string& url) {
    use_curl();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
    CurlText scheme_text(scheme);
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
    CurlText host_text(host);
    return Address{scheme, host};
}

// One transfer with the options every update request shares.
struct Transfer {
    Easy easy{curl_easy_init()};
    char error[CURL_ERROR_SIZE] = {};

    explicit Transfer(const std::string& url) {
        if (!easy) return;
        auto address = split_address(url);
        bool https = address && address->scheme == "https";
        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
        // A transfer that stalls for half a minute is given up.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
        std::string agent = std::string("Tidewire/") + app::kVersion;
        curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
        // A local mirror is reached directly, whatever proxy the environment names.
        if (address && is_loopback(address->host)) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    }

    std::string message(CURLcode code) const {
        std::string text = error[0] ? error : curl_easy_strerror(code);
        if (code == CURLE_OPERATION_TIMEDOUT && text.find("timed out") == std::string::npos) {
            text = "timed out: " + text;
        }
        return text;
    }

    long status() const {
        long code = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
};

struct TextSink {
    std::string body;
    std::size_t limit;
    bool too_large = false;
};

std::size_t write_text(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<TextSink*>(user);
    std::size_t n = size * count;
    if (sink->body.size() + n > sink->limit) {
        sink->too_large = true;
        return 0;
    }
    sink->body.append(data, n);
    return n;
}

struct FileSink {
    CURL* easy;
    int fd;
    std::uint64_t limit;
    const ProgressFn* progress;
    std::uint64_t done = 0;
    bool started = false;
    bool too_large = false;
    int write_errno = 0;

    void start() {
        started = true;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (*progress) (*progress)(0, length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
};

std::size_t write_file(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    std::size_t n = size * count;
    if (!sink->started) sink->start();
    if (sink->done + n > sink->limit) {
        sink->too_large = true;
        return 0;
    }
    for (std::size_t off = 0; off < n;) {
        ssize_t w = ::write(sink->fd, data + off, n - off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            sink->write_errno = w < 0 ? errno : EIO;
            return 0;
        }
        off += static_cast<std::size_t>(w);
    }
    sink->done += n;
    if (*sink->progress) {
        curl_off_t length = -1;
        curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        (*sink->progress)(sink->done, length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
    return n;
}

}  // namespace

Status check_address(const std::string& url) {
    auto address = split_address(url);
    if (!address) return fail("not a valid address: " + url);
    if (address->scheme == "https") return ok_status();
    if (address->scheme == "http" && is_loopback(address->host)) return ok_status();
    return fail("only HTTPS addresses are allowed (plain HTTP only on this machine): " + url);
}

Result<std::string> fetch_text(const std::string& url, const std::string& what, std::size_t max_bytes) {
    if (auto allowed = check_address(url); !allowed.ok()) return allowed.error();
    Transfer t(url);
    if (!t.easy) return fail("could not start a transfer");
    TextSink sink{{}, max_bytes};
    curl_easy_setopt(t.easy.get(), CURLOPT_WRITEFUNCTION, write_text);
    curl_easy_setopt(t.easy.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(t.easy.get(), CURLOPT_TIMEOUT, 60L);
    CURLcode code = curl_easy_perform(t.easy.get());
    if (sink.too_large) return fail(what + " is larger than " + std::to_string(max_bytes) + " bytes");
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        return fail(what + " request failed with HTTP " + std::to_string(t.status()));
    }
    if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR) {
        return fail("the connection broke off: " + t.message(code));
    }
    if (code != CURLE_OK) return fail(t.message(code));
    return std::move(sink.body);
}

Status download_to_fd(const std::string& url, int fd, std::uint64_t max_bytes, const ProgressFn& progress) {
    if (auto allowed = check_address(url); !allowed.ok()) return allowed.error();
    Transfer t(url);
    if (!t.easy) return fail("could not start a transfer");
    FileSink sink{t.easy.get(), fd, max_bytes, &progress};
    curl_easy_setopt(t.easy.get(), CURLOPT_WRITEFUNCTION, write_file);
    curl_easy_setopt(t.easy.get(), CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl_easy_perform(t.easy.get());
    if (sink.too_large) return fail("the package is larger than " + std::to_string(max_bytes) + " bytes");
    if (sink.write_errno) {
        return fail(std::string("could not write the package to disk: ") + std::strerror(sink.write_errno));
    }
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        return fail("package request failed with HTTP " + std::to_string(t.status()));
    }
    if (code != CURLE_OK) {
        if (sink.started || code == CURLE_PARTIAL_FILE) return fail("download interrupted: " + t.message(code));
        return fail(t.message(code));
    }
    if (!sink.started) sink.start();
    return ok_status();
}

}  // namespace tidewire::update
