#include "settings/config_file_form.h"

#include "platform/path_steps.h"
#include "util/url_credentials.h"

#include <QRegularExpression>
#include <QStringList>

namespace zentor {

namespace {

const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// The blanks that the reader skips around a key, and nothing else: a line
// that starts with another (U+00A0) is no setting to it.
QString withoutReaderBlanks(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("^[ \\t\\f\\v]+|[ \\t\\f\\v]+$"));
    return QString(text).remove(blanks);
}

bool isSettingKey(const QString& key)
{
    static const QRegularExpression written(QStringLiteral("^[A-Za-z0-9_.%/\\\\-]+$"));
    return written.match(key).hasMatch();
}

bool readsAsWritten(const QString& line)
{
    const QString trimmed = withoutReaderBlanks(line);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
        return true;
    if (trimmed.startsWith(QLatin1Char('[')))
        return trimmed.contains(QLatin1Char(']'));
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    return equals > 0 && isSettingKey(withoutReaderBlanks(trimmed.left(equals)));
}

} // namespace

std::optional<ConfigFileFault> configFileFault(const QByteArray& content)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    const bool marked = content.startsWith(byteOrderMark);
    const QStringList lines = QString::fromUtf8(marked ? content.mid(byteOrderMark.size()) : content).split(lineEnd);
    if (marked)
        return ConfigFileFault{.kind = ConfigFileFault::Kind::ByteOrderMark, .lineNumber = 1, .line = lines.first()};
    for (int index = 0; index < lines.size(); ++index) {
        if (!readsAsWritten(lines.at(index)))
            return ConfigFileFault{.kind = ConfigFileFault::Kind::NotASetting, .lineNumber = index + 1,
                                   .line = lines.at(index)};
    }
    return std::nullopt;
}

QString configFileFaultText(const ConfigFileFault& fault, const QString& path)
{
    // The logins of the URLs in it come off; a login that no URL reading
    // takes off ("RepositoryUrl=alice:pw@host/") is hidden up to its "@".
    const QString shown = platform::withControlsEscaped(
        util::withoutUrlLogins(QStringList{util::withoutUrlLogins(fault.line)}).first());
    const QString notWritten = QStringLiteral("; nothing is written to the file until then");
    switch (fault.kind) {
    case ConfigFileFault::Kind::ByteOrderMark:
        return QStringLiteral("\"%1\" begins with a byte order mark, which its reader takes for part of line 1 "
                              "(\"%2\"): save the file as UTF-8 without one%3.")
            .arg(path, shown, notWritten);
    case ConfigFileFault::Kind::NotASetting:
        break;
    }
    return QStringLiteral("Line %1 of \"%2\" (\"%3\") is neither a setting (\"key=value\"), a section "
                          "(\"[General]\") nor a comment (a line that starts with \";\"): start it with \";\" to "
                          "keep it as a comment, or remove it%4.")
        .arg(QString::number(fault.lineNumber), path, shown, notWritten);
}

} // namespace zentor
