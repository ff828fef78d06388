// The command line: defaults, the demo device and clear refusals.
#include <gtest/gtest.h>

#include "tools/sim/options.h"

namespace tidewire::sim {
namespace {

TEST(Options, DemoIsTheTcpServerOfRunWithOverrides) {
    // The preset needs no other option, although a link normally has to be named.
    auto parsed = parse_options({"--demo"});
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed));
    const auto& demo = std::get<SimOptions>(parsed);
    EXPECT_EQ(demo.link, LinkKind::TcpServer);
    EXPECT_EQ(demo.address, "127.0.0.1:8080");
    EXPECT_EQ(demo.format, Format::FireWater);
    EXPECT_EQ(demo.channels, 4u);
    EXPECT_GT(demo.rate, 0);
    EXPECT_TRUE(demo.echo);

    // Options given with --demo replace its values. `demo` refers into `parsed`, so after this
    // assignment it no longer shows the plain preset.
    parsed = parse_options({"--demo", "--format", "justfloat", "-c", "2", "--shape", "noise,counter"});
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed));
    const auto& custom = std::get<SimOptions>(parsed);
    EXPECT_EQ(custom.format, Format::JustFloat);
    EXPECT_EQ(custom.channels, 2u);
    EXPECT_EQ(custom.shapes, (std::vector<Shape>{Shape::Noise, Shape::Counter}));
}

TEST(Options, Links) {
    // std::get throws if the options were refused, which fails the test without a separate check.
    auto udp = std::get<SimOptions>(parse_options({"--udp", "9001", "--target", "127.0.0.1:9002", "--seq"}));
    EXPECT_EQ(udp.link, LinkKind::Udp);
    // The address is kept as typed; parsing does not add a host to a bare port.
    EXPECT_EQ(udp.address, "9001");
    EXPECT_EQ(udp.target, "127.0.0.1:9002");
    EXPECT_TRUE(udp.sequence);
    EXPECT_EQ(std::get<SimOptions>(parse_options({"--pty"})).link, LinkKind::Pty);
    EXPECT_EQ(std::get<SimOptions>(parse_options({"--tcp-client", "127.0.0.1:1"})).link,
              LinkKind::TcpClient);
}

TEST(Options, BadOptionsAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> args;
        // A fragment the message must contain, so the wording around it may change freely.
        std::string says;
    };
    // Exactly one link is required, so both none and two are refused. The other rows cover unknown
    // names, values out of range or not numeric, an option that does not fit the link, an empty
    // address and an unknown option.
    const Case cases[] = {
        {{}, "Exactly 1"},
        {{"--pty", "--tcp-server", "1"}, "2 were given"},
        {{"--pty", "--format", "xml"}, "unknown format \"xml\""},
        {{"--pty", "--shape", "sine,blob"}, "unknown shape \"blob\""},
        {{"--pty", "--channels", "0"}, "--channels"},
        {{"--pty", "--channels", "many"}, "--channels"},
        {{"--pty", "--rate", "-1"}, "--rate"},
        {{"--pty", "--target", "127.0.0.1:1"}, "--target only goes with --udp"},
        {{"--tcp-server", ""}, "must not be empty"},
        {{"--pty", "--bogus"}, "--bogus"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_options(c.args);
        ASSERT_TRUE(std::holds_alternative<ParseExit>(parsed)) << c.says;
        const auto& exit = std::get<ParseExit>(parsed);
        // Code 2 marks a refusal, while asking for help exits with 0.
        EXPECT_EQ(exit.code, 2) << c.says;
        EXPECT_NE(exit.text.find(c.says), std::string::npos) << exit.text;
    }
}

// Help also ends the program early, so it comes back as a ParseExit rather than as options.
TEST(Options, HelpExitsCleanly) {
    const auto parsed = parse_options({"--help"});
    ASSERT_TRUE(std::holds_alternative<ParseExit>(parsed));
    EXPECT_EQ(std::get<ParseExit>(parsed).code, 0);
    EXPECT_NE(std::get<ParseExit>(parsed).text.find("--demo"), std::string::npos);
}

}  // namespace
}  // namespace tidewire::sim
