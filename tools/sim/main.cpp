// tidewire-sim: a simulated device for trying, testing and measuring Tidewire.
#include <csignal>
#include <cstdio>

#include "tools/sim/device.h"
#include "tools/sim/options.h"

namespace {

// Set from the signal handlers; the poll loop checks them at least every 50 ms
// (a signal also ends its wait at once).
std::atomic<bool> g_stop{false};
std::atomic<bool> g_report{false};

void request_stop(int) { g_stop.store(true); }
void request_report(int) { g_report.store(true); }

}  // namespace

int main(int argc, char** argv) {
    using namespace tidewire::sim;
    const auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* exit = std::get_if<ParseExit>(&parsed)) {
        std::fputs(exit->text.c_str(), exit->code == 0 ? stdout : stderr);
        return exit->code;
    }

    // A peer that goes away must not kill the process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = request_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = request_report;  // SIGUSR1: print the bytes sent so far
    sigaction(SIGUSR1, &sa, nullptr);

    Device device(std::get<SimOptions>(parsed), stdout);
    if (const auto opened = device.open(); !opened) {
        std::fprintf(stderr, "tidewire-sim: %s\n", opened.error().detail.c_str());
        return 1;
    }
    return device.run(g_stop, &g_report);
}
