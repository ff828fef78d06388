/*
 * Parses the command line into SimOptions, or into a ParseExit with the text to print and the exit
 * code. CLI11 writes some fields of the options directly, checking ranges as it goes, while the
 * link, format and shapes land in local variables that are translated after parsing. The demo
 * preset is applied between those two stages, because only then is it known which options the user
 * gave. Addresses are passed on as text and are not resolved here.
 */
#include "tools/sim/options.h"

#include <CLI/CLI.hpp>
#include <sstream>

#include "app/version.h"

namespace tidewire::sim {

namespace {

constexpr const char* kDemoAddress = "127.0.0.1:8080";

}  // namespace

std::variant<SimOptions, ParseExit> parse_options(const std::vector<std::string>& args) {
    CLI::App app{
        "tidewire-sim: plays a device that streams waveform data, for trying, testing and "
        "measuring Tidewire.",
        "tidewire-sim"};
    app.footer(
        "Examples:\n"
        "  tidewire-sim --demo                          TCP server on 127.0.0.1:8080, 4 channels of FireWater\n"
        "  tidewire-sim --pty --format justfloat --echo prints the pty path to open\n"
        "  tidewire-sim --tcp-client 127.0.0.1:9000 --format json-ch --rate 50\n"
        "  tidewire-sim --udp 127.0.0.1:9001 --target 127.0.0.1:9002 --seq\n"
        "A bare port means 127.0.0.1:PORT; port 0 picks a free port (the chosen one is printed).");

    app.set_version_flag("--version", std::string("tidewire-sim ") + tidewire::app::kVersion);

    SimOptions o;
    bool demo = false, pty = false;
    std::string tcp_server, tcp_client, udp, format = "firewater";
    std::vector<std::string> shapes{"sine", "square", "saw"};

    auto* links = app.add_option_group("link", "Where the device is (exactly one)");
    links->add_flag("--demo", demo,
        "Demo device: TCP server on 127.0.0.1:8080, 4 channels of FireWater at 100 Hz, echo on");
    links->add_flag("--pty", pty, "Pseudo-terminal; its path is printed for the program to open");
    links->add_option("--tcp-server", tcp_server, "Listen on HOST:PORT and stream to every client");
    links->add_option("--tcp-client", tcp_client, "Connect to HOST:PORT (retries every second)");
    links->add_option("--udp", udp, "Bind UDP to HOST:PORT and stream to the peer");
    // Exactly one option of the group must be given, so the chain of branches after parsing never
    // has to settle a conflict between two links.
    links->require_option(1);

    // The option pointers are kept so that count() can tell, after parsing, whether the user gave
    // an option or its variable still holds the default.
    auto* target_opt = app.add_option("--target", o.target,
        "UDP: fixed peer HOST:PORT (otherwise the sender of the first datagram)");
    auto* format_opt = app.add_option("-f,--format", format,
        "justfloat, firewater, json (v arrays), json-ch (keyed ch objects), text or none")
        ->capture_default_str();
    auto* channels_opt = app.add_option("-c,--channels", o.channels, "Number of channels (1-256)")
        ->capture_default_str()->check(CLI::Range(1u, 256u));
    auto* rate_opt = app.add_option("-r,--rate", o.rate,
        "Frames per second; 0 = as fast as the receiver takes them")
        ->capture_default_str()->check(CLI::Range(0.0, 10e6));
    auto* shape_opt = app.add_option("-s,--shape", shapes,
        "Signal shapes, cycled over the channels: sine, square, saw, noise, counter")
        ->delimiter(',')->capture_default_str();
    app.add_option("--frequency", o.frequency, "Signal frequency in Hz")
        ->capture_default_str()->check(CLI::Range(0.0, 1e6));
    app.add_option("--amplitude", o.amplitude, "Signal amplitude")
        ->capture_default_str()->check(CLI::Range(-1e9, 1e9));
    app.add_flag("--seq", o.sequence,
        "Put a sequence number (0, 1, 2, ... wrapping at 2^24) first in every frame");
    auto* echo_opt = app.add_flag("--echo", o.echo, "Send back what the program sends");
    app.add_option("-n,--count", o.count, "Frames to send, then end (0 = endless)")
        ->capture_default_str();

    // CLI11 expects a C-style argv with the program name first, so one is put in front of args.
    // The pointers are taken only once argv_storage is complete, because a later insertion could
    // move the strings and leave them dangling.
    std::vector<std::string> argv_storage{"tidewire-sim"};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_storage) argv.push_back(a.data());

    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        // Requests for help or the version also arrive as a ParseError, with code 0 and their text
        // in out. The library's various error codes are all reduced to 2.
        const int code = app.exit(e, out, err);
        return ParseExit{code == 0 ? 0 : 2, out.str() + err.str()};
    }

    auto fail = [](std::string text) { return ParseExit{2, "tidewire-sim: " + text + "\n"}; };

    if (demo) {
        o.link = LinkKind::TcpServer;
        o.address = kDemoAddress;
        // Explicit options win over the preset: --demo --rate 50 streams 50 frames per second but
        // still gets 4 channels, echo and the demo's shapes.
        if (!format_opt->count()) format = "firewater";
        if (!channels_opt->count()) o.channels = 4;
        if (!rate_opt->count()) o.rate = 100;
        if (!shape_opt->count()) shapes = {"sine", "square", "saw", "noise"};
        if (!echo_opt->count()) o.echo = true;
    } else if (pty) {
        o.link = LinkKind::Pty;
    } else if (!tcp_server.empty()) {
        o.link = LinkKind::TcpServer;
        o.address = tcp_server;
    } else if (!tcp_client.empty()) {
        o.link = LinkKind::TcpClient;
        o.address = tcp_client;
    } else if (!udp.empty()) {
        o.link = LinkKind::Udp;
        o.address = udp;
    } else {
        // Reached when a link option was given an empty value: that satisfies the group's rule but
        // leaves the string empty, so no branch above matches.
        return fail("the link address must not be empty");
    }
    // The link kind is settled by now, so --target is also refused together with --demo or --pty.
    if (target_opt->count() && o.link != LinkKind::Udp) return fail("--target only goes with --udp");

    const auto parsed_format = parse_format(format);
    if (!parsed_format)
        return fail("unknown format \"" + format + "\" (use justfloat, firewater, json, json-ch, text or none)");
    o.format = *parsed_format;

    // SimOptions starts out with three default shapes; without the clear, the chosen ones would be
    // added behind them.
    o.shapes.clear();
    for (const auto& s : shapes) {
        const auto shape = parse_shape(s);
        if (!shape) return fail("unknown shape \"" + s + "\" (use sine, square, saw, noise or counter)");
        o.shapes.push_back(*shape);
    }
    if (o.shapes.empty()) return fail("--shape needs at least one shape");
    return o;
}

}  // namespace tidewire::sim
