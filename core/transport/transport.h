// The handle on one open byte link, whatever its kind (serial port, TCP server,
// TCP client, UDP, BLE), and the records every kind shares.
//
// A `Transport` is used by one thread at a time; a second thread takes its own
// clone (`try_clone`). The link closes when its last clone is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/common/result.h"

namespace tidewire::transport {

enum class Parity { None, Even, Odd };

// Line settings sent by the interface with every open, whatever the link kind.
struct SerialConfig {
    std::uint32_t baud_rate = 115200;
    std::uint8_t data_bits = 8;  // 5..8
    std::uint8_t stop_bits = 1;  // 1 or 2
    Parity parity = Parity::None;
    bool rtscts = false;
    bool xonxoff = false;
};

// Modem input lines; nullopt where the port cannot tell.
struct ModemLines {
    std::optional<bool> cts, dsr, ri, dcd;
};

// Modem-line control of a serial port; only serial handles offer it.
class SerialControl {
public:
    virtual ~SerialControl() = default;
    virtual Status set_dtr(bool level) = 0;
    virtual Status set_rts(bool level) = 0;
    virtual Status set_break(bool on) = 0;
    virtual Result<ModemLines> modem_lines() = 0;
};

enum class ReadStatus {
    Data,         // `count` bytes (more than 0) were placed in the buffer
    End,          // the link has ended for good (end of stream)
    Timeout,      // nothing arrived within the wait; read again
    Interrupted,  // read again at once
    Failed,       // the link failed; `error` says why
};

struct ReadResult {
    ReadStatus status = ReadStatus::Timeout;
    std::size_t count = 0;
    std::string error;  // system or library text when status is Failed
};

class Transport {
public:
    virtual ~Transport() = default;

    // Waits at most about 20 ms for data.
    virtual ReadResult read(std::span<std::uint8_t> buffer) = 0;
    // Sends every byte or fails (error key `error.serial.io` with the reason).
    virtual Status write_all(std::span<const std::uint8_t> bytes) = 0;
    // A second handle on the same link, with its own read buffering.
    virtual Result<std::unique_ptr<Transport>> try_clone() = 0;
    // The modem-line interface of a serial port; nullptr for other kinds.
    virtual SerialControl* serial_control() { return nullptr; }
};

using TransportPtr = std::unique_ptr<Transport>;

}  // namespace tidewire::transport
