#include "platform/path_steps.h"

#include <QFile>

namespace zentor::platform {

namespace {

bool isControl(char32_t character)
{
    return character < 0x20 || (character >= 0x7f && character < 0xa0);
}

} // namespace

bool isEntryName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

bool reachesTheSystemWhole(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return !bytes.contains('\0') && QFile::decodeName(bytes) == path;
}

std::optional<PathSteps> plainStepsOf(const QString& relativePath)
{
    const QByteArray bytes = QFile::encodeName(relativePath);
    if (bytes.startsWith('/') || QFile::decodeName(bytes) != relativePath)
        return std::nullopt;
    for (const QChar character : relativePath) {
        if (isControl(character.unicode()))
            return std::nullopt;
    }
    const PathSteps steps = bytes.split('/');
    for (const QByteArray& step : steps) {
        if (!isEntryName(step))
            return std::nullopt;
    }
    return steps;
}

bool isPlainFileName(const QString& name)
{
    const std::optional<PathSteps> steps = plainStepsOf(name);
    return steps && steps->size() == 1;
}

QString withControlsEscaped(const QString& path)
{
    QString shown;
    for (const QChar character : path) {
        if (isControl(character.unicode()))
            shown += QStringLiteral("\\x%1").arg(character.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += character;
    }
    return shown;
}

} // namespace zentor::platform
