/*
 * Builds the architecture text once, on first call, from three parts joined by "-"; only the
 * middle part depends on Qt's build.
 */
#include "util/architecture.h"

#include <QLibraryInfo>
#include <QStringList>

namespace zentor::util {

QString nativeArchitecture()
{
    static const QString architecture =
        QStringList{QStringLiteral("win32"),
                    QLibraryInfo::isDebugBuild() ? QStringLiteral("debug") : QStringLiteral("release"),
                    QStringLiteral("amd64")}
            .join(QLatin1Char('-'));
    return architecture;
}

} // namespace zentor::util
