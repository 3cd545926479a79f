/*
 * Checks every text conversion of the package and action enumerations from one shared table. Typed
 * converters are wrapped into int-based functions so they fit one row type. Each row is checked
 * both ways over its enumerators, then against near-miss texts. Further tests cover the permission
 * words, how out-of-range values fall back, and the enumerations whose out-of-range values end the
 * process.
 */
#include "types/action_words.h"
#include "types/dependency_operator.h"
#include "types/package_enums.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace zentor::types {
namespace {

// One table of every text conversion: the enumerators with their texts, and
// texts that must not convert (case, blanks, empty).
struct ConversionCase {
    // Names the row in failure output through SCOPED_TRACE.
    const char* enumeration;
    std::function<std::optional<int>(const QString&)> fromText;
    std::function<QString(int)> toText;
    QStringList texts;  // by enumerator number
    QStringList rejected;
};

// Wraps a typed parser so it returns the enumerator's number. An empty result stays empty, which
// lets every row share one function type.
template <typename Enum>
std::function<std::optional<int>(const QString&)> asInt(std::optional<Enum> (*convert)(const QString&))
{
    return [convert](const QString& text) -> std::optional<int> {
        const auto value = convert(text);
        return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
    };
}

// Casts the number to the enumeration before calling the typed converter.
template <typename Enum>
std::function<QString(int)> fromInt(QString (*convert)(Enum))
{
    return [convert](int value) { return convert(static_cast<Enum>(value)); };
}

// Added to every row's rejects, except where one of them is a valid text for that enumeration.
const QStringList commonRejects{"", " ", "unknown"};

// Each texts list is in enumerator order, since position i is checked against value i. The rejects
// cover case changes, leading or trailing blanks, inner spaces and a trailing newline.
std::vector<ConversionCase> conversionCases()
{
    return {
        {.enumeration = "DirectoryKey",
         .fromText = asInt(directoryKeyFromString),
         .toText = fromInt(directoryKeyToString),
         .texts = {"InstallDirectory", "WindowsDevicesMetadata"},
         .rejected = {"installdirectory", " InstallDirectory", "InstallDirectory "}},
        {.enumeration = "InstallEventSource",
         .fromText = asInt(installEventSourceFromString),
         .toText = fromInt(installEventSourceToString),
         .texts = {"ManualInstallation", "DependencyInstallation", "RepositoryPush"},
         .rejected = {"repositorypush", "RepositoryPush\n"}},
        {.enumeration = "Script",
         .fromText = asInt(scriptFromString),
         .toText = fromInt(scriptToString),
         .texts = {"PreInstall", "PostInstall", "PreUninstall", "PostUninstall", "PreUpdate", "PostUpdate"},
         .rejected = {"preinstall", "Pre Install"}},
        {.enumeration = "DependencyOperator",
         .fromText = asInt(dependencyOperatorFromString),
         .toText = fromInt(dependencyOperatorToString),
         .texts = {"", "==", "!=", ">", ">=", "<", "<="},
         .rejected = {"=", " >=", ">= ", "=>", "<>", "~="}},
        {.enumeration = "ServiceStartup",
         .fromText = asInt(serviceStartupFromWord),
         .toText = fromInt(serviceStartupWord),
         .texts = {"manual", "auto", "delayed", "disabled"},
         .rejected = {"Auto", "MANUAL", " auto"}},
        {.enumeration = "ActionStage",
         .fromText = asInt(actionStageFromWord),
         .toText = fromInt(actionStageWord),
         .texts = {"all", "install", "uninstall"},
         .rejected = {"All", "install "}},
    };
}

TEST(EnumConversions, EveryEnumeratorRoundTripsAndNearMissesConvertToNothing)
{
    for (const auto& c : conversionCases()) {
        SCOPED_TRACE(c.enumeration);
        for (int value = 0; value < c.texts.size(); ++value) {
            EXPECT_EQ(c.toText(value), c.texts[value]);
            EXPECT_EQ(c.fromText(c.texts[value]), value) << c.texts[value].toStdString();
        }
        QStringList rejected = c.rejected;
        for (const auto& text : commonRejects) {
            // DependencyOperator's first text is the empty string, so "" is not added as a reject
            // for that row.
            if (!c.texts.contains(text))
                rejected << text;
        }
        for (const auto& text : rejected)
            EXPECT_EQ(c.fromText(text), std::nullopt) << '"' << text.toStdString() << '"';
    }
}

TEST(EnumConversions, PermissionWordsRoundTripAndAreTheSharedConstants)
{
    // The three permissions, numbered 0 to 2, must convert both ways and match the shared
    // servicePermissionWords table.
    for (int value = 0; value < 3; ++value) {
        const auto permission = static_cast<ServicePermission>(value);
        EXPECT_EQ(servicePermissionWord(permission), servicePermissionWords[std::size_t(value)]);
        EXPECT_EQ(servicePermissionFromWord(servicePermissionWords[std::size_t(value)]), permission);
    }
    EXPECT_EQ(servicePermissionWords[1], "user-startable");
    EXPECT_EQ(servicePermissionFromWord("User-Startable"), std::nullopt);
    EXPECT_EQ(servicePermissionFromWord(""), std::nullopt);
}

// Out-of-range values give the record defaults. Startup 9 gives "disabled" and stage −1 gives
// "all". Permission 3 gives no word, and operator 9 gives the empty text.
TEST(EnumConversions, OutOfRangeActionWordsFallBackToTheRecordDefaults)
{
    EXPECT_EQ(serviceStartupWord(static_cast<ServiceStartup>(9)), "disabled");
    EXPECT_EQ(actionStageWord(static_cast<ActionStage>(-1)), "all");
    EXPECT_EQ(servicePermissionWord(static_cast<ServicePermission>(3)), std::nullopt);
    EXPECT_EQ(dependencyOperatorToString(static_cast<DependencyOperator>(9)), "");
}

// These conversions end the process instead. The values used lie just past each listed enumerator
// range, or at −1, and each expected message has its dot escaped because it is a regular
// expression.
TEST(EnumConversionsDeathTest, OutOfRangePackageEnumerationsEndTheProcess)
{
    EXPECT_DEATH(directoryKeyToString(static_cast<DirectoryKey>(2)), "Undefined DirectoryKey value\\.");
    EXPECT_DEATH(installEventSourceToString(static_cast<InstallEventSource>(3)),
                 "Unknown InstallEventSource value\\.");
    EXPECT_DEATH(scriptToString(static_cast<Script>(-1)), "Undefined Script value\\.");
}

} // namespace
} // namespace zentor::types
