/*
 * Tests FaultPlan, the rules that make the simulator fail or corrupt chosen operations, and
 * SimulatorOptions, which parses the simulator's command line into such a plan along with the
 * state file, listen address, machine and password.
 */
#include "common/Errors.h"
#include "sim/FaultPlan.h"
#include "sim/SimulatorOptions.h"

#include <gtest/gtest.h>

using namespace selvenor;
using namespace selvenor::sim;

// A rule has the form "Operation:code[:when]". "DeleteEnrollData:5:2" gives 5 only on the second
// call. "always" gives the code on every call. With no third part, only the first call fails: 3
// and then 0. Calls are counted separately for each operation.
TEST(FaultPlan, FailRulesCountCallsPerOperation) {
    FaultPlan plan;
    plan.addFailOption(QStringLiteral("DeleteEnrollData:5:2"));
    plan.addFailOption(QStringLiteral("GetTerminalTime:9:always"));
    plan.addFailOption(QStringLiteral("ReadAllUserID:3"));
    EXPECT_EQ(plan.failureFor(QStringLiteral("DeleteEnrollData")), 0);
    EXPECT_EQ(plan.failureFor(QStringLiteral("DeleteEnrollData")), 5);
    EXPECT_EQ(plan.failureFor(QStringLiteral("DeleteEnrollData")), 0);
    EXPECT_EQ(plan.failureFor(QStringLiteral("GetTerminalTime")), 9);
    EXPECT_EQ(plan.failureFor(QStringLiteral("GetTerminalTime")), 9);
    EXPECT_EQ(plan.failureFor(QStringLiteral("ReadAllUserID")), 3);
    EXPECT_EQ(plan.failureFor(QStringLiteral("ReadAllUserID")), 0);
}

// A missing code, an unknown operation, an unknown when-word and an unknown corruption kind
// ("scramble") each throw Error.
TEST(FaultPlan, BadRuleTextsAreRefused) {
    FaultPlan plan;
    EXPECT_THROW(plan.addFailOption(QStringLiteral("DeleteEnrollData")), Error);
    EXPECT_THROW(plan.addFailOption(QStringLiteral("Nonsense:5")), Error);
    EXPECT_THROW(plan.addFailOption(QStringLiteral("DeleteEnrollData:5:sometimes")), Error);
    EXPECT_THROW(plan.addCorruptOption(QStringLiteral("any:once:scramble")), Error);
}

// Flags, delay and both rule lists survive toJson and fromJson. The "2" in "5:2" comes back as an
// Nth rule, and the unset userListIgnoresAfter stays false.
TEST(FaultPlan, JsonRoundTrip) {
    FaultPlan plan;
    plan.refuseDisable = true;
    plan.logBeyondUpto = true;
    plan.delayMs = 20;
    plan.addFailOption(QStringLiteral("DeleteEnrollData:5:2"));
    plan.addCorruptOption(QStringLiteral("any:always:truncate"));
    const FaultPlan back = FaultPlan::fromJson(plan.toJson());
    EXPECT_TRUE(back.refuseDisable);
    EXPECT_TRUE(back.logBeyondUpto);
    EXPECT_FALSE(back.userListIgnoresAfter);
    EXPECT_EQ(back.delayMs, 20);
    ASSERT_EQ(back.failRules.size(), 1);
    EXPECT_EQ(back.failRules[0].when.kind, FaultPlan::When::Kind::Nth);
    ASSERT_EQ(back.corruptRules.size(), 1);
    EXPECT_EQ(back.corruptRules[0].kind, FaultPlan::CorruptKind::Truncate);
}

TEST(SimulatorOptions, ParsesTheCommandLine) {
    const SimulatorOptions o = SimulatorOptions::parse(
        {"selvenor-sim", "--state", "s.json", "--listen", "127.0.0.1:0", "--machine", "4",
         "--password", "1234", "--fail", "ClearKeeperData:5", "--drop-after", "3",
         "--user-list-ignores-after"});
    EXPECT_EQ(o.statePath, QStringLiteral("s.json"));
    EXPECT_EQ(o.listenPort, 0);
    EXPECT_EQ(*o.machine, 4);
    EXPECT_EQ(*o.password, 1234);
    EXPECT_EQ(o.faults.failRules.size(), 1);
    EXPECT_EQ(o.faults.dropAfterFrames, 3);
    EXPECT_TRUE(o.faults.userListIgnoresAfter);
    EXPECT_FALSE(o.faults.logBeyondUpto);
}

TEST(SimulatorOptions, BadCommandLinesGiveTheUsage) {
    // Returns the Error text, or an empty string when parse did not throw, so a command line
    // accepted by mistake fails the checks below.
    const auto message = [](const QStringList& args) {
        try {
            SimulatorOptions::parse(args);
        } catch (const Error& e) {
            return e.text();
        }
        return QString();
    };
    EXPECT_TRUE(message({"selvenor-sim"}).contains("--state FILE is required"));
    EXPECT_TRUE(
        message({"selvenor-sim", "--state", "s", "--listen", "nowhere"}).contains("usage:"));
    // A non-numeric machine number gets a message that names the --machine option.
    EXPECT_TRUE(message({"selvenor-sim", "--state", "s", "--machine", "x"}).contains("--machine"));
}
