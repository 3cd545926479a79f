/*
 * Gives tests objects that change process-wide state in the constructor and put it back in the
 * destructor. This covers single environment variables, the elevation override, a temporary system
 * root and the Qt organisation and application names with the XDG data folders. The composite
 * types build on ScopedEnvironmentVariable, so their variables come back when their members are
 * destroyed.
 */
#include "scoped_environment.h"

#include "winsim/elevation.h"
#include "winsim/system_root.h"

#include <QCoreApplication>

namespace {

const QString organization = QStringLiteral("Hemlund");
const QString application = QStringLiteral("Varo5 Package Manager");

// An unset variable gives nullopt and a set but empty one gives an empty array, so restoring can
// unset instead of leaving an empty value.
std::optional<QByteArray> currentValue(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void assign(const char* name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace

// The previous value is read in the initialiser, before assign overwrites it.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, std::optional<QByteArray> value)
    : name(name)
    , previous(currentValue(name))
{
    assign(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    assign(name, previous);
}

ScopedElevation::ScopedElevation(bool elevated)
{
    zentor::winsim::setElevationOverride(elevated);
}

ScopedElevation::~ScopedElevation()
{
    // Clears the override rather than restoring an earlier one.
    zentor::winsim::setElevationOverride(std::nullopt);
}

// folder is declared before variable, so its path exists when the variable is set. The reset runs
// after the variable is set, and in the destructor before the variable is restored.
ScopedSystemRoot::ScopedSystemRoot()
    : variable("ZENTOR_SYSTEM_ROOT", folder.path().toLocal8Bit())
{
    zentor::winsim::resetSystemRoot();
}

ScopedSystemRoot::~ScopedSystemRoot()
{
    zentor::winsim::resetSystemRoot();
}

QString ScopedSystemRoot::path() const
{
    return folder.path();
}

// The old names are read in the initialisers, before the body changes them.
ScopedApplicationData::ScopedApplicationData()
    : dataHome("XDG_DATA_HOME", (folder.path() + QStringLiteral("/user")).toLocal8Bit())
    , dataDirs("XDG_DATA_DIRS", (folder.path() + QStringLiteral("/machine")).toLocal8Bit())
    , previousOrganization(QCoreApplication::organizationName())
    , previousApplication(QCoreApplication::applicationName())
{
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
}

ScopedApplicationData::~ScopedApplicationData()
{
    QCoreApplication::setOrganizationName(previousOrganization);
    QCoreApplication::setApplicationName(previousApplication);
}

QString ScopedApplicationData::userDirectory() const
{
    // With a folder of "/tmp/abc" this gives "/tmp/abc/user/" followed by the organisation
    // constant, a slash and the application constant.
    return folder.path() + QStringLiteral("/user/") + organization + QLatin1Char('/') + application;
}

QString ScopedApplicationData::machineDirectory() const
{
    return folder.path() + QStringLiteral("/machine/") + organization + QLatin1Char('/') + application;
}
