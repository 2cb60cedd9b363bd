// The command line of the real `tarn` executable: what it prints and how it ends.
#include <gtest/gtest.h>
#include <ros/ros.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/tarn_process.h"

namespace {

using tarn_test::TarnProcess;

// The server prints this usage text for -h and after every refusal. It is compared exactly,
// including the ANSI escapes for italic around the guide's title.
const std::string USAGE =
    "Usage: tarn [option]\n"
    "\n"
    "Options\n"
    "  --version,-v    Used to query the version number.\n"
    "  --help,-h       Used to query the usage information.\n"
    "  --ip,-i         Indicates the IP address listened on by Tarn. This parameter must be set; otherwise, Tarn "
    "cannot start.\n"
    "  --port,-p       Indicates the port number (ranging from 1024 to 65535) listened on by Tarn. This parameter "
    "must be set; otherwise, Tarn cannot start.\n"
    "  --disable,-d    Disables data range verification. For details, see the \x1b[3mTarn User Guide\x1b[0m.\n";
// Refusal heading for a wrong word count; in the cases below, lines of two words and of six words
// get it.
const std::string WORD_COUNT =
    "Input parameter number is not correct. See the usage information and set valid input parameters for Tarn.\n";
const std::string MISSING =
    "The IP address or port does not exist. See the usage information and set valid input parameters for Tarn.\n";
// Heading for an unknown option such as -x, or an option left without its value.
const std::string INVALID_INPUT =
    "Invalid input. See the usage information and set valid input parameters for Tarn.\n";

struct CommandLineCase {
    std::vector<std::string> args;
    // Exit status expected from Wait: 0 for version and help, 255 for every refusal.
    int status;
    std::string output;  // the whole standard output, or a part of it when partial
    // When true, output only has to appear somewhere in the captured output rather than be all of
    // it.
    bool partial;
};

// Lines that end without ROS: version, usage, and every refusal of the parser.
TEST(CommandLine, PrintsAndRefusesWithoutStarting)
{
    // Port -1 is reported as 4294967295, which is 2^32 − 1, the unsigned 32-bit wrap of -1. 1023
    // and 65536 lie just outside the range 1024 to 65535. A five-word line ending in -v, and a
    // line with two remapping words, are refused on their count alone.
    const std::vector<CommandLineCase> cases = {
        {{"-v"}, 0, "Tarn version 2.1.003-T0000000.B011\n", false},
        {{"--version"}, 0, "Tarn version 2.1.003-T0000000.B011\n", false},
        {{"-h"}, 0, USAGE, false},
        {{"--help"}, 0, USAGE, false},
        {{}, 255, MISSING + USAGE, false},
        {{"-v", "-h"}, 255, WORD_COUNT + USAGE, false},
        {{"-i", "10.0.0.1", "-p", "8080", "-v"}, 255, WORD_COUNT + USAGE, false},
        {{"--ip=10.0.0.1", "--port=8080"}, 255, WORD_COUNT + USAGE, false},
        {{"-i", "10.0.0.1", "-i", "10.0.0.2", "-p", "8080"}, 255, WORD_COUNT + USAGE, false},
        {{"-i", "10.0.0.1", "-p", "1023"}, 255, "Invalid port: 1023\n" + USAGE, false},
        {{"-i", "10.0.0.1", "-p", "65536"}, 255, "Invalid port: 65536\n" + USAGE, false},
        {{"-i", "10.0.0.1", "-p", "-1"}, 255, "Invalid port: 4294967295\n" + USAGE, false},
        {{"-i", "10.0.0.1", "-p", "8080", "-x"}, 255, INVALID_INPUT + USAGE, true},
        {{"-p", "8080", "-d", "x", "-i"}, 255, INVALID_INPUT + USAGE, true},
        {{"-i", "10.0.0.1", "x", "y"}, 255, MISSING + USAGE, false},
        {{"-i", "10.0.0.1", "-p", "8080", "a:=b", "c:=d"}, 255, WORD_COUNT + USAGE, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) {
            line += a + " ";
        }
        SCOPED_TRACE("tarn " + line);
        TarnProcess tarn;
        // Each case starts its own process, so no output carries over from one case to the next.
        ASSERT_TRUE(tarn.Start(c.args));
        EXPECT_EQ(tarn.Wait(10000), c.status);
        if (c.partial) {
            EXPECT_NE(tarn.Output().find(c.output), std::string::npos) << tarn.Output();
        } else {
            EXPECT_EQ(tarn.Output(), c.output);
        }
    }
}

TEST(CommandLine, PortThatIsNoNumberIsReportedAsZero)
{
    // "abc" is no number, and 99999999999 is out of range for the conversion. Each names its own
    // exception in the warning, and both end up as port 0, which then fails the range check.
    for (const std::string& text : {std::string("abc"), std::string("99999999999")}) {
        TarnProcess tarn;
        ASSERT_TRUE(tarn.Start({"-i", "10.0.0.1", "-p", text}));
        EXPECT_EQ(tarn.Wait(10000), 255);
        const std::string out = tarn.Output();
        const std::string warning = text == "abc" ? "\"std::invalid_argument\"" : "\"std::out_of_range\"";
        EXPECT_NE(out.find("[Warn][OptionParse]"), std::string::npos) << out;
        EXPECT_NE(out.find(warning + " error occurred when converting the string to an integer. The integer will "
                                     "be set to 0."),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("Invalid port: 0\n" + USAGE), std::string::npos) << out;
    }
}

// A port with trailing characters keeps its leading number, and one remapping word counts but is
// not an option: the server starts as the ROS node "tarn_server" and sets "tarnPath".
TEST(CommandLine, StartsWithRemappingWordAndSetsTarnPath)
{
    const uint16_t port = tarn_test::FreePort();
    TarnProcess tarn;
    // "<port>abc" keeps its leading number, and "__ns:=/tarn_test_ns" is the one remapping word,
    // which places the node in that namespace.
    ASSERT_TRUE(tarn.Start({"-i", "127.0.0.1", "-p", std::to_string(port) + "abc", "__ns:=/tarn_test_ns"}));
    ASSERT_TRUE(tarn.WaitForLog("TCP listening port[" + std::to_string(port) + "]", 15000)) << tarn.Output();
    EXPECT_NE(tarn.Output().find("Whether to enable data range verification. [true]"), std::string::npos);

    int argc = 0;
    // The test process joins ROS only to query the master; AnonymousName keeps its node name from
    // clashing with others.
    ros::init(argc, nullptr, "command_line_test", ros::init_options::AnonymousName | ros::init_options::NoSigintHandler);
    std::vector<std::string> nodes;
    bool found = false;
    // Polls the master up to 100 times, 50 ms apart, about 5 s in all, for the server's node.
    for (int i = 0; i < 100 && !found; ++i) {
        nodes.clear();
        ros::master::getNodes(nodes);
        for (const auto& n : nodes) {
            found = found || n == "/tarn_test_ns/tarn_server";
        }
        ros::WallDuration(0.05).sleep();
    }
    EXPECT_TRUE(found);
    std::string tarnPath;
    ASSERT_TRUE(ros::param::get("/tarn_test_ns/tarnPath", tarnPath));
    const std::string bin = std::getenv("TARN_BIN");
    // tarnPath is the binary's directory plus "/../": for /opt/t/bin/tarn it is /opt/t/bin/../.
    EXPECT_EQ(tarnPath, bin.substr(0, bin.rfind('/')) + "/../");
    EXPECT_EQ(tarn.Interrupt(10000), 0) << tarn.Output();
}

TEST(CommandLine, DisableSwitchIsLogged)
{
    // Both spellings must switch verification off and log that at Info level.
    for (const std::string& word : {std::string("-d"), std::string("--disable")}) {
        const uint16_t port = tarn_test::FreePort();
        TarnProcess tarn;
        ASSERT_TRUE(tarn.StartServer(port, {word})) << tarn.Output();
        EXPECT_NE(tarn.Output().find("[Info][DataValidation]"), std::string::npos) << tarn.Output();
        EXPECT_NE(tarn.Output().find("Whether to enable data range verification. [false]"), std::string::npos);
        EXPECT_EQ(tarn.Interrupt(10000), 0);
    }
}

TEST(CommandLine, BadAddressAndTakenPortEndWithFailure)
{
    {
        TarnProcess tarn;
        // 999 exceeds 255, the largest value of one IPv4 part, so the address check fails and the
        // server reports that it could not start.
        ASSERT_TRUE(tarn.Start({"-i", "999.1.1.1", "-p", "8080"}));
        EXPECT_EQ(tarn.Wait(15000), 255);
        EXPECT_NE(tarn.Output().find("Invalid IP address: 999.1.1.1"), std::string::npos) << tarn.Output();
        EXPECT_NE(tarn.Output().find("Failed to start the TCP server(IP address: 999.1.1.1; port: 8080)."),
                  std::string::npos);
    }
    const uint16_t port = tarn_test::FreePort();
    TarnProcess first;
    ASSERT_TRUE(first.StartServer(port)) << first.Output();
    TarnProcess second;
    // A second server on the port the first one holds cannot bind; 98 is Linux's EADDRINUSE.
    ASSERT_TRUE(second.Start({"-i", "127.0.0.1", "-p", std::to_string(port)}));
    EXPECT_EQ(second.Wait(15000), 255);
    const std::string out = second.Output();
    EXPECT_NE(out.find("Failed to bind the socket. Error code:98. Check whether any other Tarn is running."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Failed to start the TCP server(IP address: 127.0.0.1; port: " + std::to_string(port) + ")."),
              std::string::npos);
    // The failed server must never log that it is listening.
    EXPECT_EQ(out.find("TCP listening port["), std::string::npos);
    EXPECT_EQ(first.Interrupt(10000), 0);
}

}  // namespace
