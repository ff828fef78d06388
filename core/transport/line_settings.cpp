// Kept apart from everything else: <asm/termbits.h> (termios2) cannot share a
// translation unit with glibc's <termios.h>.
#include "core/transport/line_settings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "core/common/errno_text.h"

namespace tidewire::transport {
namespace {

// The sizes are values of one multi-bit field, so the caller must clear `CSIZE` before OR-ing one
// in. Anything other than 5, 6 or 7 becomes 8 bits.
tcflag_t size_flag(std::uint8_t data_bits) {
    switch (data_bits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

TermiosFields fields_of(const termios2& tio) {
    return {tio.c_iflag, tio.c_oflag, tio.c_cflag, tio.c_lflag,
            tio.c_ispeed, tio.c_ospeed, tio.c_cc[VMIN], tio.c_cc[VTIME]};
}

// Overwrites only the modelled fields; the line discipline and the other control characters in
// `tio` keep what the device reported.
void store(const TermiosFields& f, termios2& tio) {
    tio.c_iflag = f.iflag;
    tio.c_oflag = f.oflag;
    tio.c_cflag = f.cflag;
    tio.c_lflag = f.lflag;
    tio.c_ispeed = f.ispeed;
    tio.c_ospeed = f.ospeed;
    tio.c_cc[VMIN] = f.vmin;
    tio.c_cc[VTIME] = f.vtime;
}

}  // namespace

TermiosFields line_fields(TermiosFields f, const SerialConfig& config) {
    // Software flow control is cleared here too, so an earlier setting survives only if the
    // configuration asks for it again below.
    f.iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                      IXOFF | IXANY | INPCK);
    f.oflag &= ~static_cast<tcflag_t>(OPOST);
    f.lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    // The speed codes are multi-bit fields: OR-ing `BOTHER` over an old code could leave a
    // different code. A leftover `CMSPAR` would turn odd or even parity into mark or space.
    f.cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD |
                                      (CBAUD << IBSHIFT));
    // `CREAD` enables the receiver, and `CLOCAL` makes the driver ignore the carrier line.
    f.cflag |= CREAD | CLOCAL | size_flag(config.data_bits);
    // Even parity is `PARENB` alone; odd adds `PARODD`.
    if (config.parity != Parity::None) f.cflag |= PARENB;
    if (config.parity == Parity::Odd) f.cflag |= PARODD;
    if (config.stop_bits == 2) f.cflag |= CSTOPB;
    if (config.rtscts) {
        f.cflag |= CRTSCTS;
    } else if (config.xonxoff) {
        f.iflag |= IXON | IXOFF;
    }
    // Any rate: BOTHER for output and input, the speed given in bit/s.
    f.cflag |= BOTHER | (BOTHER << IBSHIFT);
    f.ospeed = config.baud_rate;
    f.ispeed = config.baud_rate;

    // Reads never block in the driver; waits happen in poll.
    f.vmin = 0;
    f.vtime = 0;
    return f;
}

LineSettings settings_of(const TermiosFields& f) {
    LineSettings out;
    SerialConfig& c = out.config;
    // The output speed stands for both directions; a differing input speed is not reported.
    c.baud_rate = f.ospeed;
    switch (f.cflag & CSIZE) {
        case CS5: c.data_bits = 5; break;
        case CS6: c.data_bits = 6; break;
        case CS7: c.data_bits = 7; break;
        default: c.data_bits = 8; break;
    }
    c.stop_bits = (f.cflag & CSTOPB) ? 2 : 1;
    // `PARODD` counts only while `PARENB` is set, so a stray odd bit still reads as no parity.
    c.parity = !(f.cflag & PARENB) ? Parity::None : (f.cflag & PARODD) ? Parity::Odd : Parity::Even;
    c.rtscts = (f.cflag & CRTSCTS) != 0;
    // Both directions must be on; `IXON` alone reads as no software flow control.
    c.xonxoff = (f.iflag & IXON) && (f.iflag & IXOFF);
    out.raw = !(f.lflag & (ICANON | ECHO | ISIG)) && !(f.oflag & OPOST);
    return out;
}

int apply_line_settings(int fd, const SerialConfig& config) {
    termios2 tio{};
    // The current state is read first so that settings outside `TermiosFields` are written back
    // unchanged. `TCSETS2` then takes effect at once, without waiting for pending output.
    if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
    store(line_fields(fields_of(tio), config), tio);
    if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
    return 0;
}

Result<LineSettings> read_line_settings(int fd) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return CommandError("error.serial.io", errno_text(errno));
    return settings_of(fields_of(tio));
}

}  // namespace tidewire::transport
