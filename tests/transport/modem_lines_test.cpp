// Modem lines through the serial-control interface.
//
// A pseudo-terminal has no modem lines (TIOCMGET and TIOCMBIS fail there), so
// the order and null rules are checked against a fake control. On real
// adapters the same calls behave like this: an FTDI FT232R or CP2102 with a
// loopback plug wired RTS→CTS and DTR→DSR+DCD answers TIOCMGET with CTS high
// right after set_rts(true), DSR and DCD high after set_dtr(true), and RI low;
// set_break(true) holds TX low until set_break(false). A port whose driver
// cannot report the lines fails TIOCMGET, which reads as four nulls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/transport/modem_lines.h"

namespace tidewire::transport {
namespace {

class FakeControl : public SerialControl {
public:
    std::vector<std::string> calls;
    std::string failing;  // the operation that fails, e.g. "rts"
    Result<ModemLines> lines = ModemLines{};

    Status set_dtr(bool level) override { return record("dtr", level); }
    Status set_rts(bool level) override { return record("rts", level); }
    Status set_break(bool on) override { return record("brk", on); }
    Result<ModemLines> modem_lines() override { return lines; }

private:
    Status record(const std::string& line, bool level) {
        calls.push_back(line + "=" + (level ? "1" : "0"));
        if (line == failing) return CommandError("error.serial.io", line + " refused");
        return ok_status();
    }
};

TEST(ModemLines, LevelsAreSetInOrderOnlyWhenGiven) {
    struct Case {
        LineLevels levels;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{true, false, true}, {"dtr=1", "rts=0", "brk=1"}},
        {{std::nullopt, true, std::nullopt}, {"rts=1"}},
        {{false, std::nullopt, false}, {"dtr=0", "brk=0"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        FakeControl control;
        EXPECT_TRUE(apply_line_levels(&control, c.levels).ok());
        EXPECT_EQ(control.calls, c.calls);
    }
}

TEST(ModemLines, FirstFailureStopsTheSequence) {
    FakeControl control;
    control.failing = "rts";
    Status s = apply_line_levels(&control, {true, true, true});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), CommandError("error.serial.io", "rts refused"));
    EXPECT_EQ(control.calls, (std::vector<std::string>{"dtr=1", "rts=1"}));
}

TEST(ModemLines, WithoutSerialControlNothingHappens) {
    EXPECT_TRUE(apply_line_levels(nullptr, {true, true, true}).ok());
    EXPECT_EQ(to_json(read_modem_lines(nullptr)).dump(), R"({"cts":null,"dsr":null,"ri":null,"dcd":null})");
}

TEST(ModemLines, ReadingKeepsKnownLinesAndNullsTheRest) {
    FakeControl control;
    control.lines = ModemLines{true, false, std::nullopt, true};
    EXPECT_EQ(to_json(read_modem_lines(&control)).dump(), R"({"cts":true,"dsr":false,"ri":null,"dcd":true})");

    control.lines = CommandError("error.serial.io", "Inappropriate ioctl for device");
    EXPECT_EQ(to_json(read_modem_lines(&control)).dump(), R"({"cts":null,"dsr":null,"ri":null,"dcd":null})");
}

}  // namespace
}  // namespace tidewire::transport
