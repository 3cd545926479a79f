/*
 * Decides whether payload paths stay inside their tree, and splits "data/<key>/<rest>" paths into
 * a known directory key and a contained remainder that is judged by the same rule.
 */
#include "verify/path_rules.h"

#include "types/package_enums.h"

#include <QStringList>

namespace pkgverify {

bool isContainedRelativePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    const QStringList components = path.split(QLatin1Char('/'));
    for (const QString& component : components) {
        // Splitting on "/" turns a leading slash, "a//b" or a trailing slash into an empty
        // component, so all of them are refused here.
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
    }
    return true;
}

std::optional<DataPath> splitDataPath(const QString& path)
{
    static const QString dataPrefix = QStringLiteral("data/");
    if (!path.startsWith(dataPrefix))
        return std::nullopt;
    const QString rest = path.mid(dataPrefix.size());
    const int separator = rest.indexOf(QLatin1Char('/'));
    // "data/bin" has no second slash and so names no path inside a key's root.
    if (separator < 0)
        return std::nullopt;
    DataPath parts{rest.left(separator), rest.mid(separator + 1)};
    if (!zentor::types::directoryKeyFromString(parts.directoryKey) || !isContainedRelativePath(parts.insideRoot))
        return std::nullopt;
    return parts;
}

} // namespace pkgverify
