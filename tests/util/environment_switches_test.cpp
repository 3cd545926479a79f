#include "scoped_environment.h"
#include "util/environment_switches.h"

#include <QVariant>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>

namespace zentor::env {
namespace {

// A variable of the test's own, so that the parsing rules can be tried with
// many values; the real switches are read only once per process.
constexpr const char* testVariable = "ZENTOR_ENVIRONMENT_SWITCHES_TEST";

class EnvironmentVariableTest : public ::testing::Test {
protected:
    void TearDown() override { qunsetenv(testVariable); }

    static void set(const char* value)
    {
        if (value)
            qputenv(testVariable, value);
        else
            qunsetenv(testVariable);
    }
};

TEST_F(EnvironmentVariableTest, ListContainsMatchesWholeUntrimmedPartsOrAll)
{
    const struct {
        const char* value;
        bool reuseEmpty;
        bool keepRights;
    } cases[] = {
        {nullptr, false, false},
        {"", false, false},
        {"   ", false, false},
        {"all", true, true},
        {"  all\t", true, true},
        {"ALL", false, false},
        {"All", false, false},
        {"reuse-empty,keep-rights", true, true},
        {" reuse-empty,keep-rights ", true, true},
        // The parts keep their blanks: the second word no longer matches.
        {"reuse-empty, keep-rights", true, false},
        {"keep-rights", false, true},
        {"all,reuse-empty", true, false},
        {"Reuse-Empty", false, false},
        {",reuse-empty,", true, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.value ? testCase.value : "(unset)");
        set(testCase.value);
        EXPECT_EQ(listVariableContains(testVariable, "reuse-empty"), testCase.reuseEmpty);
        EXPECT_EQ(listVariableContains(testVariable, "keep-rights"), testCase.keepRights);
    }
}

TEST_F(EnvironmentVariableTest, FlagIsSetByAnythingButBlanksOrZero)
{
    const struct {
        const char* value;
        bool set;
    } cases[] = {
        {nullptr, false}, {"", false}, {"  ", false}, {"0", false}, {" 0 ", false},
        {"1", true},      {"yes", true}, {"false", true}, {"00", true}, {"0,", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.value ? testCase.value : "(unset)");
        set(testCase.value);
        EXPECT_EQ(flagVariableSet(testVariable), testCase.set);
    }
}

TEST_F(EnvironmentVariableTest, ListTrimsPartsAndDropsEmptyOnes)
{
    const struct {
        const char* value;
        QStringList parts;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {" , ,", {}},
        {" vendor-driver , ,base-tools ,", {"vendor-driver", "base-tools"}},
        {"b,a,b", {"b", "a", "b"}},
        {"two words", {"two words"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.value ? testCase.value : "(unset)");
        set(testCase.value);
        EXPECT_EQ(listVariable(testVariable), testCase.parts);
    }
}

// Whatever the first read found, changing the variable afterwards in the same
// process changes nothing.
TEST(EnvironmentSwitches, AreReadOncePerProcess)
{
    struct Switch {
        const char* variable;
        std::function<QVariant()> read;
        const char* value;
        const char* otherValue;
    };
    const Switch switches[] = {
        {"ZENTOR_RELAX_INSTALLDIR_CHECKS", [] { return QVariant(reuseEmptyInstallDir()); }, "all", ""},
        {"ZENTOR_RELAX_INSTALLDIR_CHECKS", [] { return QVariant(keepInstallDirRights()); }, "all", ""},
        {"ZENTOR_NO_SIGNATURE_CHECK", [] { return QVariant(signatureCheckDisabled()); }, "1", "0"},
        {"ZENTOR_REQUIRE_REBOOT_FOR", [] { return QVariant(rebootRequiredPackages()); }, "a,b", "c"},
    };
    for (const Switch& environmentSwitch : switches) {
        SCOPED_TRACE(environmentSwitch.variable);
        const QVariant first = environmentSwitch.read();
        const ScopedEnvironmentVariable changed(environmentSwitch.variable, QByteArray(environmentSwitch.value));
        EXPECT_EQ(environmentSwitch.read(), first);
        qputenv(environmentSwitch.variable, environmentSwitch.otherValue);
        EXPECT_EQ(environmentSwitch.read(), first);
    }
}

} // namespace
} // namespace zentor::env
