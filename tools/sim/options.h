// Command line of tidewire-sim: which link it plays, what it streams and how fast.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tools/sim/encoder.h"
#include "tools/sim/signal.h"

namespace tidewire::sim {

enum class LinkKind { Pty, TcpServer, TcpClient, Udp };

struct SimOptions {
    LinkKind link = LinkKind::TcpServer;
    std::string address;  // TCP server/client address, UDP local address; empty for the pty
    std::string target;   // UDP: fixed peer, empty = learn it from the first datagram
    Format format = Format::FireWater;
    unsigned channels = 3;
    double rate = 100;  // frames per second; 0 = as fast as the peer takes them
    std::vector<Shape> shapes{Shape::Sine, Shape::Square, Shape::Saw};
    double frequency = 1;
    double amplitude = 1;
    bool sequence = false;
    bool echo = false;
    std::uint64_t count = 0;  // frames to send before ending; 0 = endless
};

// What parsing ended in when it did not produce options: help text (exit 0) or
// an error message (exit 2), ready to print.
struct ParseExit {
    int code = 0;
    std::string text;
};

std::variant<SimOptions, ParseExit> parse_options(const std::vector<std::string>& args);

}  // namespace tidewire::sim
