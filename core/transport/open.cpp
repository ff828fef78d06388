/*
 * Validates an address with its line settings, classifies it by prefix and hands the remaining
 * text to the matching opener. `open` runs the checks first, then `parse_address`, then one opener
 * whose result it returns unchanged. The small text helpers convert parity names and strip blanks,
 * and the checks rely on the latter to spot blank addresses.
 */
#include "core/transport/open.h"

#include "core/transport/ble.h"
#include "core/transport/net.h"
#include "core/transport/serial_port.h"

namespace tidewire::transport {

std::string trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    // Both positions are inclusive, hence the + 1: in " ab " they are 1 and 2, giving two
    // characters.
    return std::string(text.substr(first, last - first + 1));
}

std::optional<Parity> parity_from_text(std::string_view text) {
    if (text == "none") return Parity::None;
    if (text == "odd") return Parity::Odd;
    if (text == "even") return Parity::Even;
    return std::nullopt;
}

std::string_view parity_text(Parity parity) {
    switch (parity) {
        case Parity::Odd: return "odd";
        case Parity::Even: return "even";
        case Parity::None: break;
    }
    return "none";
}

// "TCP-C:host:80" yields the rest "host:80", since only the first colon cuts. "UDP" without a
// colon and "udp:8081" are both serial paths, kept whole.
ParsedAddress parse_address(const std::string& address) {
    auto colon = address.find(':');
    if (colon != std::string::npos) {
        std::string_view prefix(address.data(), colon);
        std::string rest = address.substr(colon + 1);
        if (prefix == "TCP-S") return {LinkKind::TcpServer, std::move(rest)};
        if (prefix == "TCP-C") return {LinkKind::TcpClient, std::move(rest)};
        if (prefix == "UDP") return {LinkKind::Udp, std::move(rest)};
        if (prefix == "BLE") return {LinkKind::Ble, std::move(rest)};
    }
    return {LinkKind::Serial, address};
}

Status check_serial_config(const std::string& address, const SerialConfig& config) {
    // The line settings are checked for every kind of link, so a baud rate of 0 also makes a TCP
    // open fail. Parity is compared by value because an enum can hold a number outside its named
    // constants.
    bool valid = config.baud_rate != 0 && config.data_bits >= 5 && config.data_bits <= 8 &&
                 (config.stop_bits == 1 || config.stop_bits == 2) &&
                 (config.parity == Parity::None || config.parity == Parity::Odd ||
                  config.parity == Parity::Even) &&
                 !trim_blanks(address).empty();
    if (!valid) return CommandError("error.serial.config", address);
    return ok_status();
}

Result<TransportPtr> open(const std::string& address, const SerialConfig& config) {
    if (auto checked = check_serial_config(address, config); !checked) return checked.error();
    ParsedAddress parsed = parse_address(address);
    switch (parsed.kind) {
        case LinkKind::TcpServer: return open_tcp_server(parsed.rest);
        case LinkKind::TcpClient: return open_tcp_client(parsed.rest);
        case LinkKind::Udp: return open_udp(parsed.rest);
        case LinkKind::Ble:
            // Checked here as well so the answer does not depend on the BLE backend.
            if (trim_blanks(parsed.rest).empty())
                return CommandError("error.ble.open", "empty device name");
            // The blank test above is needed because "BLE: " as a whole is not blank and passes
            // the general check. The rest is passed on untrimmed.
            return open_ble(parsed.rest);
        case LinkKind::Serial: break;
    }
    return open_serial(parsed.rest, config);
}

}  // namespace tidewire::transport
