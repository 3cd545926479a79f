/*
 * Holds the program's package name and version as function-local statics built on first call, and
 * sets Qt's application identity from them.
 */
#include "util/self_identity.h"

#include <QCoreApplication>

namespace zentor::util {

const QString& selfPackageName()
{
    static const QString name = QStringLiteral("zentor");
    return name;
}

const QString& selfVersion()
{
    static const QString version = QStringLiteral("0.80.0");
    return version;
}

const QVersionNumber& selfVersionNumber()
{
    // This is parsed once from the version string, so the two always agree.
    static const QVersionNumber number = QVersionNumber::fromString(selfVersion());
    return number;
}

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Varo5 Package Manager"));
    QCoreApplication::setApplicationVersion(selfVersion());
    QCoreApplication::setOrganizationName(QStringLiteral("Hemlund"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("hemlund.com"));
}

} // namespace zentor::util
