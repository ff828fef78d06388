#include "core/transport/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "core/common/errno_text.h"
#include "core/transport/line_settings.h"
#include "core/transport/serial_errors.h"
#include "core/transport/unique_fd.h"

namespace tidewire::transport {
namespace {

constexpr int kReadWaitMs = 20;

// How long a write may find the port unable to take a single byte before it
// fails: long enough for the driver to drain a full 4 KiB buffer (10 bits a
// character) twice at the line speed, and never below one second.
std::chrono::milliseconds write_stall_limit(std::uint32_t baud) {
    const std::uint64_t drain_ms = 2ull * 4096 * 10 * 1000 / std::max<std::uint32_t>(baud, 1);
    return std::chrono::milliseconds(1000 + drain_ms);
}

// The open device, shared by all clones of a port. Reads and writes on one
// descriptor are safe from several threads, so clones need no copy of it.
class PortFile {
public:
    explicit PortFile(UniqueFd fd) : fd_(std::move(fd)) {}
    PortFile(const PortFile&) = delete;
    PortFile& operator=(const PortFile&) = delete;
    // The exclusive flag outlives this descriptor when the tty stays alive (the
    // far side of a pseudo-terminal still open), so clear it explicitly.
    ~PortFile() { ::ioctl(fd_.get(), TIOCNXCL); }
    int get() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

class SerialPort final : public Transport, public SerialControl {
public:
    SerialPort(std::shared_ptr<PortFile> file, std::chrono::milliseconds write_stall)
        : file_(std::move(file)), write_stall_(write_stall) {}

    ReadResult read(std::span<std::uint8_t> buffer) override {
        if (buffer.empty()) return {};
        pollfd p{fd(), POLLIN, 0};
        int ready = ::poll(&p, 1, kReadWaitMs);
        if (ready < 0) {
            if (errno == EINTR) return {ReadStatus::Interrupted, 0, {}};
            return failed(errno_text(errno));
        }
        if (ready == 0) return {ReadStatus::Timeout, 0, {}};
        if (p.revents & POLLNVAL) return failed(errno_text(EBADF));
        // Read even on a hang-up: bytes that arrived before it are still delivered.
        ssize_t n = ::read(fd(), buffer.data(), buffer.size());
        if (n > 0) return {ReadStatus::Data, static_cast<std::size_t>(n), {}};
        if (n < 0 && errno == EINTR) return {ReadStatus::Interrupted, 0, {}};
        const bool hung_up = (p.revents & (POLLHUP | POLLERR)) != 0;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !hung_up)
            return {ReadStatus::Timeout, 0, {}};
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return failed(errno_text(errno));
        // Readable (or hung up) yet nothing to read: the device is gone. Reporting
        // a timeout here would make the caller spin on empty reads.
        return failed("device disconnected");
    }

    Status write_all(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd(), bytes.data(), bytes.size());
            if (n > 0) {
                bytes = bytes.subspan(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return CommandError("error.serial.io", errno_text(errno));
            if (auto waited = wait_writable(); !waited) return waited;
        }
        return ok_status();
    }

    Result<TransportPtr> try_clone() override {
        return TransportPtr(std::make_unique<SerialPort>(file_, write_stall_));
    }

    SerialControl* serial_control() override { return this; }

    Status set_dtr(bool level) override { return set_line(TIOCM_DTR, level); }
    Status set_rts(bool level) override { return set_line(TIOCM_RTS, level); }

    Status set_break(bool on) override {
        if (::ioctl(fd(), on ? TIOCSBRK : TIOCCBRK) != 0)
            return CommandError("error.serial.io", errno_text(errno));
        return ok_status();
    }

    Result<ModemLines> modem_lines() override {
        int bits = 0;
        if (::ioctl(fd(), TIOCMGET, &bits) != 0)
            return CommandError("error.serial.io", errno_text(errno));
        return ModemLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RI) != 0,
                          (bits & TIOCM_CD) != 0};
    }

private:
    static ReadResult failed(std::string text) { return {ReadStatus::Failed, 0, std::move(text)}; }

    Status set_line(int line, bool level) {
        if (::ioctl(fd(), level ? TIOCMBIS : TIOCMBIC, &line) != 0)
            return CommandError("error.serial.io", errno_text(errno));
        return ok_status();
    }

    Status wait_writable() {
        auto deadline = std::chrono::steady_clock::now() + write_stall_;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return CommandError("error.serial.io", "write timed out");
            pollfd p{fd(), POLLOUT, 0};
            int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return CommandError("error.serial.io", errno_text(errno));
            if (ready == 0) continue;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                return CommandError("error.serial.io", "device disconnected");
            return ok_status();
        }
    }

    int fd() const { return file_->get(); }

    std::shared_ptr<PortFile> file_;
    std::chrono::milliseconds write_stall_;
};

std::optional<CommandError> check_terminal(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return serial_open_error(path, errno);
    if (!S_ISCHR(st.st_mode))
        return CommandError("error.serial.config",
                            path + " is not a character device (expected a serial port or pseudo-terminal)");
    if (!::isatty(fd))
        return CommandError("error.serial.config", path + " is a character device but not a serial port or terminal");
    return std::nullopt;
}

}  // namespace

Result<TransportPtr> open_serial(const std::string& path, const SerialConfig& config) {
    // Non-blocking: opening must not wait for a carrier, and reads wait in poll.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return serial_open_error(path, errno);
    // A typed path may name anything; say plainly when it is no terminal.
    if (auto not_port = check_terminal(fd.get(), path)) return *not_port;

    // Exclusive use: flock keeps out other programs that lock (and a second
    // open in this one); TIOCEXCL refuses any further open() of the tty.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return serial_open_error(path, errno == EWOULDBLOCK ? EBUSY : errno);
    if (int err = apply_line_settings(fd.get(), config); err != 0) return serial_open_error(path, err);
    if (::ioctl(fd.get(), TIOCEXCL) != 0) return serial_open_error(path, errno);

    auto file = std::make_shared<PortFile>(std::move(fd));
    return TransportPtr(std::make_unique<SerialPort>(std::move(file), write_stall_limit(config.baud_rate)));
}

}  // namespace tidewire::transport
