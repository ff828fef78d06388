// The termios2 fields a configuration turns into, checked against the kernel's
// own constants (a pseudo-terminal forces 8 data bits and no parity, so those
// two cannot be seen on one).
#include <asm/termbits.h>

#include <gtest/gtest.h>

#include "core/transport/line_settings.h"

namespace tidewire::transport {
namespace {

TEST(LineSettings, ConfigurationBecomesTermiosFields) {
    struct Case {
        SerialConfig config;
        std::uint32_t cflag_set;    // must be set
        std::uint32_t cflag_clear;  // must be clear
        std::uint32_t iflag_set;
        std::uint32_t iflag_clear;
    };
    const Case cases[] = {
        {{115200, 8, 1, Parity::None, false, false}, CS8, PARENB | CSTOPB | CRTSCTS, 0, IXON | IXOFF},
        {{250000, 7, 2, Parity::Odd, false, false}, CS7 | PARENB | PARODD | CSTOPB, CRTSCTS, 0, IXON | IXOFF},
        {{300, 6, 1, Parity::Even, false, true}, CS6 | PARENB, PARODD | CSTOPB | CRTSCTS, IXON | IXOFF, 0},
        {{9600, 5, 2, Parity::None, true, false}, CS5 | CSTOPB | CRTSCTS, PARENB, 0, IXON | IXOFF},
        // Both flow controls asked for: hardware only.
        {{9600, 8, 1, Parity::None, true, true}, CS8 | CRTSCTS, 0, 0, IXON | IXOFF},
    };
    // Start from a cooked terminal with every setting this layer owns turned the other way.
    TermiosFields cooked;
    cooked.iflag = ICRNL | IXON | IXOFF | IXANY | BRKINT | INPCK;
    cooked.oflag = OPOST | ONLCR;
    cooked.lflag = ICANON | ECHO | ISIG | IEXTEN;
    cooked.cflag = B38400 | CS8 | CSTOPB | PARENB | PARODD | CRTSCTS | HUPCL;
    cooked.vmin = 1;
    cooked.vtime = 5;
    for (const auto& c : cases) {
        TermiosFields f = line_fields(cooked, c.config);
        EXPECT_EQ(f.cflag & CSIZE, c.cflag_set & CSIZE) << c.config.data_bits;
        EXPECT_EQ(f.cflag & (c.cflag_set & ~CSIZE), c.cflag_set & ~CSIZE);
        EXPECT_EQ(f.cflag & c.cflag_clear, 0u);
        EXPECT_EQ(f.iflag & c.iflag_set, c.iflag_set);
        EXPECT_EQ(f.iflag & c.iflag_clear, 0u);
        // Any speed, given in bit/s for both directions.
        EXPECT_EQ(f.cflag & CBAUD, static_cast<std::uint32_t>(BOTHER));
        EXPECT_EQ((f.cflag >> IBSHIFT) & CBAUD, static_cast<std::uint32_t>(BOTHER));
        EXPECT_EQ(f.ospeed, c.config.baud_rate);
        EXPECT_EQ(f.ispeed, c.config.baud_rate);
        // Raw, receiving, no modem control wait; HUPCL (drop DTR on close) kept.
        EXPECT_EQ(f.cflag & (CREAD | CLOCAL | HUPCL), static_cast<std::uint32_t>(CREAD | CLOCAL | HUPCL));
        EXPECT_EQ(f.iflag & (ICRNL | IXANY | BRKINT | INPCK), 0u);
        EXPECT_EQ(f.oflag & OPOST, 0u);
        EXPECT_EQ(f.lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(f.vmin, 0);
        EXPECT_EQ(f.vtime, 0);

        LineSettings back = settings_of(f);
        EXPECT_TRUE(back.raw);
        EXPECT_EQ(back.config.data_bits, c.config.data_bits);
        EXPECT_EQ(back.config.parity, c.config.parity);
    }
}

}  // namespace
}  // namespace tidewire::transport
