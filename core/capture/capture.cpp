/*
 * Records received data to a file without making the receiving side wait for the disk. The on_*
 * calls append to a bounded queue under mutex_, and one writer thread per capture takes the whole
 * queue at a time and writes it, raw or as text lines. start() and stop() are serialised by
 * control_, which is taken before mutex_. When the writer fails, it ends the capture itself and
 * emits an error event; its thread is joined by the next stop, start or destructor.
 */
#include "core/capture/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/common/errno_text.h"
#include "core/common/thread_name.h"
#include "core/common/unique_fd.h"
#include "core/common/write_all.h"

namespace tidewire::capture {
namespace {

// The longest wait on an empty queue; queued data wakes the writer sooner.
constexpr std::chrono::milliseconds kWriteSpacing{250};
constexpr std::chrono::seconds kFileCheckSpacing{1};

std::optional<std::string> write_all(int fd, const void* data, std::size_t size) {
    if (const int err = write_all_fd(fd, data, size)) return errno_text(err);
    return std::nullopt;
}

// Writing into a file whose folder was removed succeeds and keeps nothing, so
// the writer checks that its path still names the file it writes.
bool still_at_path(int fd, const std::filesystem::path& path) {
    struct stat open_file {
    }, at_path{};
    if (::fstat(fd, &open_file) != 0 || ::stat(path.c_str(), &at_path) != 0) return false;
    // Device and inode together identify a file, so another file put at the same path counts as
    // gone too.
    return open_file.st_dev == at_path.st_dev && open_file.st_ino == at_path.st_ino;
}

}  // namespace

Capture::Capture(EventSink& events) : events_(events) {}

Capture::~Capture() { stop(); }

Status Capture::start(const std::filesystem::path& path, Format format) {
    std::lock_guard control(control_);
    // The previous writer must finish before the open below, which truncates: both captures may
    // name the same path.
    stop_locked();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return CommandError("error.capture", errno_text(errno) + ": " + path.string());

    // Held until active_ is set, so the new writer blocks at its first lock. Otherwise a writer
    // that failed at once could clear active_ before this thread sets it.
    std::lock_guard lock(mutex_);
    pending_ = {};
    overflowed_ = false;
    stopping_ = false;
    path_ = path.string();
    written_.store(0);
    text_.store(format == Format::Text, std::memory_order_release);
    try {
        writer_ = std::thread(&Capture::write_loop, this, fd, path, format);
    } catch (const std::system_error& e) {
        ::close(fd);
        return CommandError("error.capture", e.code().message());
    }
    active_.store(true, std::memory_order_release);
    return ok_status();
}

CaptureState Capture::stop() {
    std::lock_guard control(control_);
    return stop_locked();
}

// Expects control_ to be held. With no writer it returns the last path and byte count, so a
// repeated stop is harmless.
CaptureState Capture::stop_locked() {
    {
        std::lock_guard lock(mutex_);
        if (!writer_.joinable()) return {false, path_, written_.load()};
        stopping_ = true;
    }
    wake_.notify_all();
    // mutex_ must be free here, since the writer needs it to take its last batch and to finish.
    join_writer();
    std::lock_guard lock(mutex_);
    stopping_ = false;
    return {false, path_, written_.load()};
}

void Capture::join_writer() {
    std::thread writer;
    {
        std::lock_guard lock(mutex_);
        writer.swap(writer_);
    }
    if (writer.joinable()) writer.join();
}

CaptureState Capture::status() {
    std::lock_guard lock(mutex_);
    return {active(), path_, written_.load()};
}

void Capture::on_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || !active() || wants_frames()) return;
    std::lock_guard lock(mutex_);
    // Checked again under the lock, because the writer clears active_ and the queue under it.
    if (!active()) return;
    if (pending_.size + bytes.size() > kMaxPending) {
        // The chunk is dropped whole and the capture turned off, so the file never continues after
        // a gap. What was already queued is still written before the error is reported.
        overflowed_ = true;
        active_.store(false, std::memory_order_release);
    } else {
        pending_.raw.insert(pending_.raw.end(), bytes.begin(), bytes.end());
        pending_.size += bytes.size();
    }
    wake_.notify_one();
}

void Capture::enqueue(Piece piece) {
    std::lock_guard lock(mutex_);
    if (!active()) return;
    // The flat 32 gives even an empty End piece a size, so it counts towards the limit and wakes
    // the writer, which waits for a size above zero.
    const std::size_t size = piece.data.size() + 32;
    if (pending_.size + size > kMaxPending) {
        overflowed_ = true;
        active_.store(false, std::memory_order_release);
    } else {
        pending_.pieces.push_back(std::move(piece));
        pending_.size += size;
    }
    wake_.notify_one();
}

void Capture::on_frames(std::span<const std::uint8_t> data, std::span<const std::uint32_t> lengths) {
    if (!wants_frames()) return;
    // The bytes are copied because the writer reads them later, and the time is taken on arrival
    // rather than at writing.
    enqueue({Piece::Kind::Frames, WallClock::now(), {data.begin(), data.end()}, {lengths.begin(), lengths.end()}});
}

void Capture::on_partial(std::span<const std::uint8_t> data) {
    if (!wants_frames() || data.empty()) return;
    enqueue({Piece::Kind::Partial, WallClock::now(), {data.begin(), data.end()}, {}});
}

void Capture::on_frame_end() {
    if (!wants_frames()) return;
    enqueue({Piece::Kind::End, WallClock::now(), {}, {}});
}

void Capture::write_loop(int raw_fd, std::filesystem::path path, Format format) {
    set_thread_name("capture-writer");
    UniqueFd fd(raw_fd);
    // Lives across batches, so a frame begun by a partial piece in one batch can be ended in a
    // later one.
    TextLines lines;
    std::string text;
    auto last_check = std::chrono::steady_clock::now();
    std::optional<std::string> error;

    // After the first error nothing more is written, and written_ counts only blocks that were
    // written completely.
    auto put = [&](const void* data, std::size_t size) {
        if (error || size == 0) return;
        error = write_all(fd.get(), data, size);
        if (!error) written_.fetch_add(size);
    };

    for (;;) {
        Pending batch;
        bool stop = false;
        bool overflow = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, kWriteSpacing, [&] { return stopping_ || overflowed_ || pending_.size > 0; });
            batch = std::move(pending_);
            // Moving leaves the plain size number as it was, so the queue is reset explicitly.
            pending_ = {};
            // Read under the same lock as the batch, so the pass that sees the stop also writes
            // everything queued before it.
            stop = stopping_;
            overflow = overflowed_;
        }
        put(batch.raw.data(), batch.raw.size());
        if (format == Format::Text) {
            text.clear();
            for (const Piece& piece : batch.pieces) {
                switch (piece.kind) {
                    case Piece::Kind::Frames: lines.frames(piece.data, piece.lengths, piece.at, text); break;
                    case Piece::Kind::Partial: lines.partial(piece.data, piece.at); break;
                    case Piece::Kind::End: lines.frame_end(text); break;
                }
            }
            // A frame still open when the capture ends is kept as it stands.
            if (stop) lines.frame_end(text);
            put(text.data(), text.size());
        }
        if (!error && overflow)
            error = "the disk did not keep up: more than " + std::to_string(kMaxPending >> 20) +
                    " MiB of received data waited to be written";
        const auto now = std::chrono::steady_clock::now();
        // A stop forces the check even if the last one was only 200 ms ago.
        if (!error && (stop || now - last_check >= kFileCheckSpacing)) {
            last_check = now;
            if (!still_at_path(fd.get(), path)) error = "the file or its folder was removed: " + path.string();
        }
        // EINVAL and EROFS mean the target does not support syncing, which is no write failure.
        if (!error && stop && ::fdatasync(fd.get()) != 0 && errno != EINVAL && errno != EROFS)
            error = errno_text(errno);
        if (error || stop) break;
    }

    fd.reset();
    {
        std::lock_guard lock(mutex_);
        active_.store(false, std::memory_order_release);
        text_.store(false, std::memory_order_release);
        pending_ = {};
    }
    if (!error) return;
    try {
        Json payload = Json::object();
        payload["detail"] = *error;
        // Runs on the writer thread with mutex_ free, so a handler may call status(), but stop()
        // from here would make the thread join itself. An exception leaving the thread would end
        // the process, hence the catch.
        events_.emit("capture:error", std::move(payload));
    } catch (const std::exception&) {
    }
}

}  // namespace tidewire::capture
