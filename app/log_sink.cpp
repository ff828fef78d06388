/*
 * Appends log messages as UTC-stamped lines to one active file and keeps that file near a size
 * limit. Each message passes the on/off flag, is formatted, and may first trigger a rotation,
 * which renames the active file after the current time and starts an empty one. `size_` mirrors
 * the active file's length, so the limit is tested without asking the file system each time.
 * Failures to open, rename or delete are not reported; a later message tries to open the file
 * again.
 */
#include "app/log_sink.h"

#include <algorithm>
#include <ctime>
#include <regex>
#include <system_error>
#include <vector>

namespace tidewire::app {

namespace fs = std::filesystem;

namespace {

std::tm utc(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Critical shares ERROR, and levels below info share DEBUG.
const char* level_label(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::critical:
        case spdlog::level::err: return "ERROR";
        case spdlog::level::warn: return "WARN";
        case spdlog::level::info: return "INFO";
        default: return "DEBUG";
    }
}

}  // namespace

RotatingLogSink::RotatingLogSink(fs::path folder, std::string product, std::uint64_t limit,
                                 const std::atomic<bool>* enabled)
    : folder_(std::move(folder)),
      product_(std::move(product)),
      path_(folder_ / (product_ + ".log")),
      limit_(limit),
      enabled_(enabled) {
    std::error_code ec;
    auto size = fs::file_size(path_, ec);
    // A missing file sets `ec` and is simply created. A file already at the limit is rotated
    // before the first line.
    if (!ec && size >= limit_) rotate();
    else open_file();
    prune(2);
}

RotatingLogSink::~RotatingLogSink() {
    if (file_) std::fclose(file_);
}

// Gives `[2026-03-09][14:05:07][name][INFO] text`. The payload goes in unchanged, so a message
// with line breaks spans several lines.
std::string RotatingLogSink::format_line(const spdlog::details::log_msg& msg) {
    auto secs = std::chrono::system_clock::to_time_t(msg.time);
    std::tm tm = utc(secs);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &tm);
    std::string line = stamp;
    line += '[';
    line.append(msg.logger_name.data(), msg.logger_name.size());
    line += "][";
    line += level_label(msg.level);
    line += "] ";
    line.append(msg.payload.data(), msg.payload.size());
    line += '\n';
    return line;
}

bool RotatingLogSink::open_file() {
    if (file_) return true;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) return false;
    auto size = fs::file_size(path_, ec);
    // Appending continues an existing file, so the count starts from its present length.
    size_ = ec ? 0 : size;
    return true;
}

void RotatingLogSink::sink_it_(const spdlog::details::log_msg& msg) {
    // A null flag means logging is always on.
    if (enabled_ && !enabled_->load(std::memory_order_relaxed)) return;
    std::string line = format_line(msg);
    if (!open_file()) return;
    // With a limit of 100 and 90 bytes written, a 10-byte line still fits and a 20-byte line
    // rotates first. An empty file takes a line of any length, since rotating would not make room.
    if (size_ > 0 && size_ + line.size() > limit_) {
        rotate();
        if (!file_) return;
    }
    if (std::fwrite(line.data(), 1, line.size(), file_) == line.size()) size_ += line.size();
    // Flushed per line, so that lines already written survive a crash of the process.
    std::fflush(file_);
}

void RotatingLogSink::flush_() {
    if (file_) std::fflush(file_);
}

void RotatingLogSink::prune(std::size_t keep) {
    static const std::regex rotated_name(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.log)");
    std::vector<fs::path> rotated;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::string prefix = product_ + "_";
        // The whole rest of the name must be a time stamp, which spares the active file and other
        // products' logs.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            std::regex_match(name.substr(prefix.size()), rotated_name)) {
            rotated.push_back(it->path());
        }
    }
    // Fixed-width stamps make name order time order, oldest first. With three files and `keep` 2
    // only index 0 goes; adding `keep` to `i` avoids unsigned underflow when there are fewer.
    std::sort(rotated.begin(), rotated.end());
    for (std::size_t i = 0; i + keep < rotated.size(); ++i) fs::remove(rotated[i], ec);
}

void RotatingLogSink::rotate() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    // With the file about to become a rotated one, one older rotation may stay.
    prune(1);
    std::tm tm = utc(std::time(nullptr));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
    fs::path target = folder_ / (product_ + "_" + stamp + ".log");
    std::error_code ec;
    // Stamps have one-second resolution: a second rotation within the same second would otherwise
    // overwrite the first.
    if (fs::exists(target, ec)) {
        fs::path bak = target;
        bak += ".bak";
        fs::rename(target, bak, ec);
    }
    // If this rename fails, opening with "wb" below empties the old file in place, so the size
    // still starts again from 0.
    fs::rename(path_, target, ec);
    // Start a new empty file.
    if (std::FILE* f = std::fopen(path_.c_str(), "wb")) std::fclose(f);
    open_file();
}

}  // namespace tidewire::app
