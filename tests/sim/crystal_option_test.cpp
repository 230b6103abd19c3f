// --crystal: ok, missing or late:N, checked before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/run/command_line.h"
#include "sim/scenario/parse_error.h"

namespace {

// Checks how the --crystal value ends up in the Scenario, or in a ParseError, by calling
// checkCommandLine directly. withArguments puts a program name in front, where argv[0] holds one,
// so each test lists only options. One test reads kind and polls back, the other expects a throw
// for each bad value.
Scenario withArguments(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "orvane-sim");
    return checkCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CrystalOption, OkMissingOrLateByPolls)
{
    // The last row is the largest uint32_t, with two leading zeros that must not make it count as
    // too long.
    const struct {
        const char* text;
        emu::CrystalKind kind;
        uint32_t polls;
    } rows[] = {
        {"ok", emu::CrystalKind::Ok, 0},
        {"missing", emu::CrystalKind::Missing, 0},
        {"late:1", emu::CrystalKind::Late, 1},
        {"late:1280", emu::CrystalKind::Late, 1280},
        {"late:004294967295", emu::CrystalKind::Late, 4294967295u},
    };
    for (const auto& r : rows) {
        emu::Crystal c = withArguments({"--cycles", "1", "--crystal", r.text}).crystal;
        EXPECT_EQ(c.kind, r.kind) << r.text;
        EXPECT_EQ(c.polls, r.polls) << r.text;
    }
    emu::Crystal byDefault = withArguments({"--cycles", "1"}).crystal;
    EXPECT_EQ(byDefault.kind, emu::CrystalKind::Ok);
}

TEST(CrystalOption, AnythingElseIsOneLineNamingTheOption)
{
    // late:4294967296 is one above the largest count accepted, and late:0 is refused, so a late
    // crystal has at least one poll.
    for (const char* bad : {"", "OK", "fast", "late", "late:", "late:0", "late:x", "late:-1", "late:1.5",
                            "late:4294967296", "late: 5", "missing:3"}) {
        try {
            withArguments({"--cycles", "1", "--crystal", bad});
            ADD_FAILURE() << "'" << bad << "' accepted";
        } catch (const ParseError& e) {
            std::string message = e.what();
            EXPECT_EQ(message.rfind("--crystal: ", 0), 0u) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

}  // namespace
