#include "act/win/sub_path.h"

#include <QDir>

namespace zentor::act::win {

std::optional<QString> subPathInside(const QString& text)
{
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool drive = path.size() >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':');
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || drive)
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return std::nullopt;
    return cleaned;
}

} // namespace zentor::act::win
