// Turning a connection address into an open link.
//
// An address is cut at its first colon into a prefix and a rest. "TCP-S",
// "TCP-C", "UDP" and "BLE" (exact case) pick a network or BLE link and hand it
// the rest; any other text, with or without a colon, is a serial port path.
#pragma once

#include <string>
#include <optional>
#include <string_view>

#include "core/common/result.h"
#include "core/transport/resolve.h"
#include "core/transport/transport.h"

namespace tidewire::transport {

enum class LinkKind { Serial, TcpServer, TcpClient, Udp, Ble };

struct ParsedAddress {
    LinkKind kind = LinkKind::Serial;
    // The text the kind's opener takes: the whole address for a serial port,
    // the part after the prefix's colon otherwise.
    std::string rest;

    bool operator==(const ParsedAddress&) const = default;
};

ParsedAddress parse_address(const std::string& address);

// The checks every open makes before choosing a kind: line settings in range
// and an address that is not blank. Fails with `error.serial.config` and the
// whole address as detail.
Status check_serial_config(const std::string& address, const SerialConfig& config);

// Checks, then opens the kind the address names. May block: a TCP client waits
// up to 3 s for its connection, a BLE open scans. Nothing stays open on failure.
Result<TransportPtr> open(const std::string& address, const SerialConfig& config);

// "none", "odd", "even" (lower case only); nullopt for anything else.
std::optional<Parity> parity_from_text(std::string_view text);
std::string_view parity_text(Parity parity);

// Surrounding blanks (spaces, tabs, line breaks) removed.
std::string trim_blanks(std::string_view text);

}  // namespace tidewire::transport
