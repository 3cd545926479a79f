/*
 * Converts the package enumerations to and from the texts the registry stores. Each table lists
 * its texts in the order of the enumeration's values, starting at 0. Reading gives no value for an
 * unknown text. Writing ends the process when enumText finds no text for the value.
 */
#include "types/package_enums.h"

#include "types/enum_text.h"

#include <QtGlobal>

namespace zentor::types {

namespace {

const std::array<QString, 2> directoryKeyTexts{
    QStringLiteral("InstallDirectory"),
    QStringLiteral("WindowsDevicesMetadata"),
};

const std::array<QString, 3> installEventSourceTexts{
    QStringLiteral("ManualInstallation"),
    QStringLiteral("DependencyInstallation"),
    QStringLiteral("RepositoryPush"),
};

// Six texts, one for each Script value from PreInstall (0) to PostUpdate (5), in that order.
const std::array<QString, 6> scriptTexts{
    QStringLiteral("PreInstall"),   QStringLiteral("PostInstall"), QStringLiteral("PreUninstall"),
    QStringLiteral("PostUninstall"), QStringLiteral("PreUpdate"),  QStringLiteral("PostUpdate"),
};

// Shared by the three to-text conversions: qFatal ends the process, so the dereference runs only
// when a text was found.
template <typename Enum, std::size_t Size>
QString textOrFatal(const std::array<QString, Size>& texts, Enum value, const char* fatalMessage)
{
    const auto text = enumText(texts, value);
    if (!text)
        qFatal("%s", fatalMessage);
    return *text;
}

} // namespace

std::optional<DirectoryKey> directoryKeyFromString(const QString& text)
{
    return enumFromText<DirectoryKey>(directoryKeyTexts, text);
}

QString directoryKeyToString(DirectoryKey key)
{
    return textOrFatal(directoryKeyTexts, key, "Undefined DirectoryKey value.");
}

std::optional<InstallEventSource> installEventSourceFromString(const QString& text)
{
    return enumFromText<InstallEventSource>(installEventSourceTexts, text);
}

QString installEventSourceToString(InstallEventSource source)
{
    return textOrFatal(installEventSourceTexts, source, "Unknown InstallEventSource value.");
}

std::optional<Script> scriptFromString(const QString& text)
{
    return enumFromText<Script>(scriptTexts, text);
}

QString scriptToString(Script script)
{
    return textOrFatal(scriptTexts, script, "Undefined Script value.");
}

} // namespace zentor::types
