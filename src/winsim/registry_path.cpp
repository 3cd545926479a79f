/*
 * Splits a slash-separated registry path into root, sub-key and value name by locating its first
 * and last slash.
 */
#include "winsim/registry_path.h"

namespace zentor::winsim {

std::optional<RegistryPath> parseRegistryPath(const QString& path)
{
    const qsizetype first = path.indexOf(QLatin1Char('/'));
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    if (first < 0 || first == last)
        return std::nullopt;

    RegistryPath parsed;
    const QStringView rootName = QStringView(path).left(first);
    if (rootName == QLatin1String("HKLM"))
        parsed.root = RegistryRoot::LocalMachine;
    else if (rootName == QLatin1String("HKCR"))
        parsed.root = RegistryRoot::ClassesRoot;
    else
        return std::nullopt;
    // For "HKLM/A/B/v", first is 4 and last 8, so the sub-key is "A/B" and becomes "A\B";
    // "HKLM//v" gives an empty sub-key, which is the root.
    parsed.subKey = path.mid(first + 1, last - first - 1).replace(QLatin1Char('/'), QLatin1Char('\\'));
    parsed.valueName = path.mid(last + 1);
    return parsed;
}

} // namespace zentor::winsim
