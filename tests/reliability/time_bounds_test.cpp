// Times on the command line past what the machine's clock can count (about 3.77e9 seconds)
// would wrap when converted: every option that takes seconds refuses them as it parses, with a
// message that gives the range, and takes the largest time it allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/built_programs.h"
#include "support/command_output.h"
#include "vpc/time.h"

namespace {

struct Parsed {
    bool refused = false;
    std::string message;
    app::CommandLine line;
};

Parsed parse(std::vector<std::string> args) {
    CLI::App cli;
    Parsed p;
    app::addOptions(cli, p.line);
    args.insert(args.begin(), "dialtone");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    try {
        cli.parse(int(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        p.refused = true;
        p.message = e.what();
    }
    return p;
}

TEST(TimeBounds, EverySecondsOptionRefusesATimeTheClockCannotCount) {
    for (const char* option : {"--time-limit", "--start-at", "--key", "--hold"}) {
        for (const char* value : {"4e9", "3.8e9", "1e300", "1000000.5", "18446744073709551616"}) {
            SCOPED_TRACE(std::string(option) + " " + value);
            const Parsed p = parse({option, value});
            EXPECT_TRUE(p.refused);
            EXPECT_NE(p.message.find("give 0 to 1000000"), std::string::npos) << p.message;
        }
        const Parsed top = parse({option, "1000000"});
        EXPECT_FALSE(top.refused) << option << ": " << top.message;
    }
}

// What the largest allowed times become on the clock: no wrap, and a start plus a limit still
// after the start.
TEST(TimeBounds, TheLargestTimesConvertWithoutWrapping) {
    const Parsed p =
        parse({"--start-at", "1000000", "--time-limit", "1000000", "--key", "1000000"});
    ASSERT_FALSE(p.refused) << p.message;
    const vpc::Time start = vpc::fromSeconds(p.line.startAt_s);
    const vpc::Time limit = start + vpc::fromSeconds(p.line.timeLimit_s);
    EXPECT_NEAR(vpc::toSeconds(start), 1e6, 1e-3);
    EXPECT_GT(limit, start);
    EXPECT_NEAR(vpc::toSeconds(vpc::fromSeconds(p.line.keys_s.at(0))), 1e6, 1e-3);
}

// The program itself: --start-at 4e9 used to wrap to a small time and play the run.
TEST(TimeBounds, TheProgramRefusesAHugeStartWithStatus2) {
    const auto run = testing_support::runCommand(testing_support::kDialtone +
                                                 " --headless --start-at 4e9 --time-limit 1 2>&1");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("--start-at"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("stopped at the time limit"), std::string::npos) << run.output;
}

}  // namespace
