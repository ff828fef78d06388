// A program the benchmark starts (tidewire serve, tidewire-sim): its output
// goes to a file that can be searched for the line it prints once ready; it is
// ended with SIGTERM (then SIGKILL) and reaped when the object goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tidewire::bench {

class ChildProcess {
public:
    // Starts `program` with `args`; standard output and error go to `log_path`.
    // Returns nullopt (with `error` set) when it cannot be started.
    static std::optional<ChildProcess> start(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const std::string& log_path, std::string& error);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    bool running();

    // The first output line that contains `needle`, waiting up to `patience`.
    std::optional<std::string> wait_for_line(const std::string& needle, std::chrono::milliseconds patience);
    std::string output() const;
    std::vector<std::string> lines_with(const std::string& needle) const;  // complete lines only

private:
    ChildProcess(pid_t pid, std::string log_path) : pid_(pid), log_path_(std::move(log_path)) {}
    void stop();

    pid_t pid_ = -1;
    std::string log_path_;
};

}  // namespace tidewire::bench
