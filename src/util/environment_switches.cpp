/*
 * Turns environment variables into process-wide switches. Each public accessor caches its reading
 * in a function-local static, so the variable is read once, on the first call, and later changes
 * to the environment are not seen. The helper readings below parse the variable on every call.
 */
#include "util/environment_switches.h"

namespace zentor::env {
namespace {

constexpr const char* relaxInstallDirChecksVariable = "ZENTOR_RELAX_INSTALLDIR_CHECKS";

} // namespace

bool reuseEmptyInstallDir()
{
    // Example: "reuse-empty,keep-rights" enables both switches and "all" enables every list
    // switch, but in "keep-rights, reuse-empty" the second part keeps its leading blank and does
    // not match.
    static const bool enabled = listVariableContains(relaxInstallDirChecksVariable, QStringLiteral("reuse-empty"));
    return enabled;
}

bool keepInstallDirRights()
{
    static const bool enabled = listVariableContains(relaxInstallDirChecksVariable, QStringLiteral("keep-rights"));
    return enabled;
}

bool signatureCheckDisabled()
{
    static const bool disabled = flagVariableSet("ZENTOR_NO_SIGNATURE_CHECK");
    return disabled;
}

QStringList rebootRequiredPackages()
{
    static const QStringList packages = listVariable("ZENTOR_REQUIRE_REBOOT_FOR");
    return packages;
}

bool listVariableContains(const char* variable, const QString& word)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    if (value.isEmpty())
        return false;
    if (value == QLatin1String("all"))
        return true;
    return value.split(QLatin1Char(',')).contains(word);
}

bool flagVariableSet(const char* variable)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    // Any other text, "false" or "no" included, counts as set.
    return !value.isEmpty() && value != QLatin1String("0");
}

QStringList listVariable(const char* variable)
{
    QStringList parts;
    for (const QString& part : qEnvironmentVariable(variable).split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts;
}

} // namespace zentor::env
