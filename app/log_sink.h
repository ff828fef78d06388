// The spdlog sink behind the log file: our own line format and rotation rules.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace tidewire::app {

class RotatingLogSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens (appending) <folder>/<product>.log; an existing file of `limit`
    // bytes or more is rotated first, then old rotations are pruned to two.
    RotatingLogSink(std::filesystem::path folder, std::string product, std::uint64_t limit,
                    const std::atomic<bool>* enabled);
    ~RotatingLogSink() override;

    // One formatted line, as written to the file.
    static std::string format_line(const spdlog::details::log_msg& msg);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    bool open_file();
    void rotate();
    // Deletes rotated files, oldest first, until at most `keep` remain.
    void prune(std::size_t keep);

    std::filesystem::path folder_;
    std::string product_;
    std::filesystem::path path_;
    std::uint64_t limit_;
    const std::atomic<bool>* enabled_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace tidewire::app
