#include "settings/config_file_comments.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace zentor {

namespace {

// Whether a ";" outside double quotes ends the written value early; a "\"
// takes the next character as it is, as the settings reader does.
bool endsAtAComment(const QString& written)
{
    bool quoted = false;
    for (qsizetype at = 0; at < written.size(); ++at) {
        const QChar character = written.at(at);
        if (character == QLatin1Char('\\'))
            ++at;
        else if (character == QLatin1Char('"'))
            quoted = !quoted;
        else if (character == QLatin1Char(';') && !quoted)
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> valueCutByComment(const QString& filePath, const QString& key)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(lineEnd);
    // The keys before the first section are the [General] section's.
    bool inGeneral = true;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            const QString section = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1);
            inGeneral = section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGeneral || trimmed.startsWith(QLatin1Char(';')) || equals < 0 || line.left(equals).trimmed() != key)
            continue;
        const QString written = line.mid(equals + 1);
        if (endsAtAComment(written))
            return written.trimmed();
    }
    return std::nullopt;
}

} // namespace zentor
