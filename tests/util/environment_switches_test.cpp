/*
 * Checks how the environment helpers parse values, using a variable of the test's own, and that
 * the real switches keep their first answer. listVariableContains is tried for whole,
 * case-sensitive parts and the "all" shorthand. flagVariableSet is tried for what counts as off,
 * and listVariable for trimming parts and dropping empty ones. The fixture unsets the test
 * variable after each test, so no value leaks into the next. The last test reads each real switch,
 * changes its variable twice and expects the same answer.
 */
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

    // nullptr unsets the variable. The cases keep this apart from setting the variable to an empty
    // string.
    static void set(const char* value)
    {
        if (value)
            qputenv(testVariable, value);
        else
            qunsetenv(testVariable);
    }
};

// The whole value is trimmed before it is compared with "all", so "  all\t" turns on both
// switches. But "all" only counts as the entire value: in "all,reuse-empty" only reuse-empty
// matches. Matching is case-sensitive, and empty parts from stray commas do no harm.
TEST_F(EnvironmentVariableTest, ListContainsMatchesWholeUntrimmedPartsOrAll)
{
    const struct {
        const char* value;
        bool reuseEmpty;
        bool keepRights;
    } cases[] = {
        {.value = nullptr, .reuseEmpty = false, .keepRights = false},
        {.value = "", .reuseEmpty = false, .keepRights = false},
        {.value = "   ", .reuseEmpty = false, .keepRights = false},
        {.value = "all", .reuseEmpty = true, .keepRights = true},
        {.value = "  all\t", .reuseEmpty = true, .keepRights = true},
        {.value = "ALL", .reuseEmpty = false, .keepRights = false},
        {.value = "All", .reuseEmpty = false, .keepRights = false},
        {.value = "reuse-empty,keep-rights", .reuseEmpty = true, .keepRights = true},
        {.value = " reuse-empty,keep-rights ", .reuseEmpty = true, .keepRights = true},
        // The parts keep their blanks: the second word no longer matches.
        {.value = "reuse-empty, keep-rights", .reuseEmpty = true, .keepRights = false},
        {.value = "keep-rights", .reuseEmpty = false, .keepRights = true},
        {.value = "all,reuse-empty", .reuseEmpty = true, .keepRights = false},
        {.value = "Reuse-Empty", .reuseEmpty = false, .keepRights = false},
        {.value = ",reuse-empty,", .reuseEmpty = true, .keepRights = false},
    };
    for (const auto& testCase : cases) {
        // Labels any failure with the value tried, or "(unset)" for nullptr.
        SCOPED_TRACE(testCase.value ? testCase.value : "(unset)");
        set(testCase.value);
        EXPECT_EQ(listVariableContains(testVariable, "reuse-empty"), testCase.reuseEmpty);
        EXPECT_EQ(listVariableContains(testVariable, "keep-rights"), testCase.keepRights);
    }
}

// Apart from blank or unset values, only "0" after trimming counts as off. " 0 " is off, while
// "00", "0," and even "false" turn the flag on.
TEST_F(EnvironmentVariableTest, FlagIsSetByAnythingButBlanksOrZero)
{
    const struct {
        const char* value;
        bool set;
    } cases[] = {
        {.value = nullptr, .set = false},
        {.value = "", .set = false},
        {.value = "  ", .set = false},
        {.value = "0", .set = false},
        {.value = " 0 ", .set = false},
        {.value = "1", .set = true},
        {.value = "yes", .set = true},
        {.value = "false", .set = true},
        {.value = "00", .set = true},
        {.value = "0,", .set = true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.value ? testCase.value : "(unset)");
        set(testCase.value);
        EXPECT_EQ(flagVariableSet(testVariable), testCase.set);
    }
}

// Unlike listVariableContains, each part is trimmed here and empty parts are dropped. Order and
// duplicates stay, and a blank inside a part is kept, as in "two words".
TEST_F(EnvironmentVariableTest, ListTrimsPartsAndDropsEmptyOnes)
{
    const struct {
        const char* value;
        QStringList parts;
    } cases[] = {
        {.value = nullptr, .parts = {}},
        {.value = "", .parts = {}},
        {.value = " , ,", .parts = {}},
        {.value = " vendor-driver , ,base-tools ,", .parts = {"vendor-driver", "base-tools"}},
        {.value = "b,a,b", .parts = {"b", "a", "b"}},
        {.value = "two words", .parts = {"two words"}},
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
        // Returning a QVariant lets bool and list switches be read and compared the same way.
        std::function<QVariant()> read;
        const char* value;
        const char* otherValue;
    };
    // Both install-dir switches come from the same variable, so each is checked on its own.
    const Switch switches[] = {
        {.variable = "ZENTOR_RELAX_INSTALLDIR_CHECKS", .read = [] { return QVariant(reuseEmptyInstallDir()); },
         .value = "all", .otherValue = ""},
        {.variable = "ZENTOR_RELAX_INSTALLDIR_CHECKS", .read = [] { return QVariant(keepInstallDirRights()); },
         .value = "all", .otherValue = ""},
        {.variable = "ZENTOR_NO_SIGNATURE_CHECK", .read = [] { return QVariant(signatureCheckDisabled()); },
         .value = "1", .otherValue = "0"},
        {.variable = "ZENTOR_REQUIRE_REBOOT_FOR", .read = [] { return QVariant(rebootRequiredPackages()); },
         .value = "a,b", .otherValue = "c"},
    };
    for (const Switch& environmentSwitch : switches) {
        SCOPED_TRACE(environmentSwitch.variable);
        // The first answer is whatever the process had, whether read now or earlier. The test only
        // asks that later changes do not alter it.
        const QVariant first = environmentSwitch.read();
        // Two different values are tried in turn: value here, and otherValue below.
        const ScopedEnvironmentVariable changed(environmentSwitch.variable, QByteArray(environmentSwitch.value));
        EXPECT_EQ(environmentSwitch.read(), first);
        qputenv(environmentSwitch.variable, environmentSwitch.otherValue);
        EXPECT_EQ(environmentSwitch.read(), first);
    }
}

} // namespace
} // namespace zentor::env
