// Kept apart from everything else: <asm/termbits.h> (termios2) cannot share a
// translation unit with glibc's <termios.h>.
#include "core/transport/line_settings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "core/transport/errno_text.h"

namespace tidewire::transport {
namespace {

tcflag_t size_flag(std::uint8_t data_bits) {
    switch (data_bits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

}  // namespace

int apply_line_settings(int fd, const SerialConfig& config) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;

    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                          IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS |
                                          CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= CREAD | CLOCAL | size_flag(config.data_bits);
    if (config.parity != Parity::None) tio.c_cflag |= PARENB;
    if (config.parity == Parity::Odd) tio.c_cflag |= PARODD;
    if (config.stop_bits == 2) tio.c_cflag |= CSTOPB;
    if (config.rtscts) {
        tio.c_cflag |= CRTSCTS;
    } else if (config.xonxoff) {
        tio.c_iflag |= IXON | IXOFF;
    }
    // Any rate: BOTHER for output and input, the speed given in bit/s.
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ospeed = config.baud_rate;
    tio.c_ispeed = config.baud_rate;

    // Reads never block in the driver; waits happen in poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
    return 0;
}

Result<LineSettings> read_line_settings(int fd) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return CommandError("error.serial.io", errno_text(errno));
    LineSettings out;
    SerialConfig& c = out.config;
    c.baud_rate = tio.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
        case CS5: c.data_bits = 5; break;
        case CS6: c.data_bits = 6; break;
        case CS7: c.data_bits = 7; break;
        default: c.data_bits = 8; break;
    }
    c.stop_bits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    c.parity = !(tio.c_cflag & PARENB) ? Parity::None : (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    c.rtscts = (tio.c_cflag & CRTSCTS) != 0;
    c.xonxoff = (tio.c_iflag & IXON) && (tio.c_iflag & IXOFF);
    out.raw = !(tio.c_lflag & (ICANON | ECHO | ISIG)) && !(tio.c_oflag & OPOST);
    return out;
}

}  // namespace tidewire::transport
