/*
 * Runs a private dbus-daemon and a Python mock as child processes, then steers the mock with D-Bus
 * method calls. Each child has its standard output on a pipe, and its first line is the handshake:
 * the daemon prints its address, the mock prints "ready". The daemon has to come up first, because
 * its address goes into the environment variable, onto the mock's command line and into the
 * control connection. Shutdown runs the other way: connection, mock, then bus.
 */
#include "tests/ble/mock_bluez.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace tidewire::testing {

namespace {

// Starts `argv` with its standard output on a pipe; returns the pid and the read end.
std::pair<pid_t, int> spawn_with_pipe(std::vector<std::string> args, bool quiet = false) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order added, so stdout is duplicated from the write end
    // before both original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // dbus-daemon warns that it cannot raise its file limit when not run as a system service.
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // The pointers refer to the strings in args, so args must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end. With it open, read would not report end of file
    // when the child exits, and read_line would sit out its timeout.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    return {pid, fds[0]};
}

// The first line the child prints, waiting generously for a loaded machine.
std::string read_line(int fd, const std::string& what) {
    std::string line;
    char c;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        // The 30 seconds apply to each character, not to the whole line.
        if (poll(&p, 1, 30000) <= 0) throw std::runtime_error(what + " did not start");
        if (read(fd, &c, 1) != 1) throw std::runtime_error(what + " exited early");
        if (c == '\n') return line;
        line += c;
    }
}

void stop(pid_t pid) {
    // A pid of -1 means no child. Passed on to kill(), -1 would signal every process this user may
    // signal, and 0 the test's own process group.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // Reaps the child, so that no zombie stays behind.
    waitpid(pid, &status, 0);
}

}  // namespace

PrivateBus::PrivateBus() {
    auto [pid, fd] = spawn_with_pipe({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"}, true);
    pid_ = pid;
    try {
        address_ = read_line(fd, "dbus-daemon");
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so the child has to be
        // ended here.
        close(fd);
        stop(pid_);
        throw;
    }
    close(fd);
}

PrivateBus::~PrivateBus() { kill(); }

void PrivateBus::kill() {
    stop(pid_);
    // Makes a second kill(), such as the destructor's after an explicit one, do nothing instead of
    // signalling a pid the system may have reused.
    pid_ = -1;
}

MockBlueZ::MockBlueZ() {
    // The final 1 overwrites an earlier value, so a later fixture in the same process points at
    // its own bus.
    setenv("TIDEWIRE_BLE_BUS", bus_.address().c_str(), 1);
    auto [pid, fd] = spawn_with_pipe({"/usr/bin/python3", MOCK_BLUEZ_SCRIPT, bus_.address()});
    pid_ = pid;
    try {
        if (read_line(fd, "mock BlueZ") != "ready") throw std::runtime_error("mock BlueZ did not start");
    } catch (...) {
        close(fd);
        // Only the mock needs stopping here: bus_ is already constructed, so unwinding destroys it
        // and ends the daemon.
        stop(pid_);
        throw;
    }
    close(fd);
    connection_ = sdbus::createSessionBusConnectionWithAddress(bus_.address());
}

MockBlueZ::~MockBlueZ() {
    // Closed while the daemon still runs; bus_ is destroyed after this body.
    connection_.reset();
    kill();
}

void MockBlueZ::kill() {
    stop(pid_);
    pid_ = -1;
}

std::unique_ptr<sdbus::IProxy> MockBlueZ::control() {
    // The proxy only borrows connection_, so it must not outlive this object. Callers use it as a
    // temporary, which lasts to the end of the call statement.
    return sdbus::createProxy(*connection_, "org.bluez", "/mock");
}

void MockBlueZ::load(const Json& scenario) {
    // Waits for the mock's reply, so the scenario has been answered for when load() returns; an
    // error reply is thrown as sdbus::Error.
    control()->callMethod("Load").onInterface("org.tidewire.MockBlueZ").withArguments(scenario.dump()).storeResultsTo();
}

void MockBlueZ::notify(const std::string& address, const std::string& uuid, const std::vector<std::uint8_t>& value) {
    control()->callMethod("Notify").onInterface("org.tidewire.MockBlueZ").withArguments(address, uuid, value)
        .storeResultsTo();
}

void MockBlueZ::power_off(const std::string& address) {
    control()->callMethod("PowerOff").onInterface("org.tidewire.MockBlueZ").withArguments(address).storeResultsTo();
}

std::vector<MockBlueZ::Write> MockBlueZ::writes(const std::string& address, const std::string& uuid) {
    // Mirrors the reply's D-Bus type, an array of structs of bytes and a string, before it is
    // turned into plain pairs.
    std::vector<sdbus::Struct<std::vector<std::uint8_t>, std::string>> out;
    control()->callMethod("Writes").onInterface("org.tidewire.MockBlueZ").withArguments(address, uuid)
        .storeResultsTo(out);
    std::vector<Write> writes;
    for (auto& w : out) writes.emplace_back(std::get<0>(w), std::get<1>(w));
    return writes;
}

Json MockBlueZ::state() {
    std::string text;
    control()->callMethod("State").onInterface("org.tidewire.MockBlueZ").storeResultsTo(text);
    return Json::parse(text);
}

Json characteristic(const std::string& uuid, std::vector<std::string> flags) {
    return Json{{"uuid", uuid}, {"flags", flags}};
}

Json service(const std::string& uuid, Json chars) { return Json{{"uuid", uuid}, {"chars", std::move(chars)}}; }

Json uart_device(const std::string& address, const std::string& name) {
    return Json{{"address", address},
                {"name", name},
                {"rssi", -50},
                {"services", Json::array({service(kNusService,
                                                  Json::array({characteristic(kNusRx, {"write", "write-without-response"}),
                                                               characteristic(kNusTx, {"notify"})}))})}};
}

}  // namespace tidewire::testing
