#include "settings/config_file_form.h"

#include "settings/setting_keys.h"
#include "types/shown_characters.h"
#include "util/url_credentials.h"

#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QList>

#include <algorithm>

namespace zentor {

namespace {

const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// The blanks that the reader skips around a key, and nothing else: a line
// that starts with another (U+00A0, a form feed) is no setting to it.
QString withoutReaderBlanks(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    return QString(text).remove(blanks);
}

bool isSettingKey(const QString& key)
{
    static const QRegularExpression written(QStringLiteral("^[A-Za-z0-9_.%/\\\\-]+$"));
    return written.match(key).hasMatch();
}

// The key as the reader takes it: "%XX" and "%UXXXX" stand for the
// character of that hexadecimal code, a "\" for a "/".
QString keyAsRead(const QString& written)
{
    QString read;
    for (qsizetype at = 0; at < written.size();) {
        const QChar character = written.at(at);
        if (character == u'\\') {
            read += QLatin1Char('/');
            ++at;
            continue;
        }
        if (character == u'%' && at + 1 < written.size()) {
            const bool wide = written.at(at + 1) == u'U';
            const qsizetype digitsAt = at + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            bool isCode = false;
            const ushort code = written.mid(digitsAt, digits).toUShort(&isCode, 16);
            if (isCode && digitsAt + digits <= written.size()) {
                read += QChar(code);
                at = digitsAt + digits;
                continue;
            }
        }
        read += character;
        ++at;
    }
    return read;
}

// Whether the key reads as a setting's key that it is not written as.
bool readsAsAnotherSetting(const QString& key)
{
    static const QStringList settings{settingKeys::dumpJsonInputOutput, settingKeys::loggingRules,
                                      settingKeys::repositoryUrl, settingKeys::stderrLogLevel};
    const QString read = keyAsRead(key);
    return read != key && settings.contains(read);
}

// The key of a setting's line, without the blanks around it.
QString keyOf(const QString& line)
{
    const QString trimmed = withoutReaderBlanks(line);
    return withoutReaderBlanks(trimmed.left(trimmed.indexOf(QLatin1Char('='))));
}

// The line up to where the reader ends it: at a ";" outside double quotes,
// which begins a comment; a "\" takes the character after it.
QString beforeComment(const QString& line)
{
    bool quoted = false;
    for (qsizetype at = 0; at < line.size(); ++at) {
        if (line.at(at) == u'\\')
            ++at;
        else if (line.at(at) == u'"')
            quoted = !quoted;
        else if (line.at(at) == u';' && !quoted)
            return line.left(at);
    }
    return line;
}

bool isBlankOrComment(const QString& line)
{
    const QString trimmed = withoutReaderBlanks(line);
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'));
}

// What is wrong with the line itself; none when the reader reads it as
// written. Its bytes are judged apart (readsAsUtf8).
std::optional<ConfigFileFault::Kind> lineFault(const QString& line, bool readsAsUtf8)
{
    if (isBlankOrComment(line))
        return std::nullopt;
    if (!readsAsUtf8)
        return ConfigFileFault::Kind::NotUtf8;
    const QString trimmed = withoutReaderBlanks(line);
    if (trimmed.startsWith(QLatin1Char('[')))
        return beforeComment(trimmed).contains(QLatin1Char(']')) ? std::nullopt
                                                                 : std::optional(ConfigFileFault::Kind::NotASetting);
    if (trimmed.indexOf(QLatin1Char('=')) <= 0 || !isSettingKey(keyOf(line)))
        return ConfigFileFault::Kind::NotASetting;
    if (readsAsAnotherSetting(keyOf(line)))
        return ConfigFileFault::Kind::KeyReadAsAnother;
    return std::nullopt;
}

// The file's lines as bytes, split where the reader ends a line ("\r\n",
// "\n" or "\r").
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        if (bytes.at(at) != '\n' && bytes.at(at) != '\r')
            continue;
        lines.append(bytes.mid(start, at - start));
        if (bytes.at(at) == '\r' && at + 1 < bytes.size() && bytes.at(at + 1) == '\n')
            ++at;
        start = at + 1;
    }
    lines.append(bytes.mid(start));
    return lines;
}

// The bytes as text, whole: a NUL byte ends no text here, as it ends none
// for the reader.
QString textOf(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

bool isUtf8(const QByteArray& bytes)
{
    return textOf(bytes).toUtf8() == bytes;
}

// Where the reader runs a line on into the lines after it, taking them for
// part of its value.
struct RunOn {
    int lineNumber; // from 1
    ConfigFileFault::Kind kind;
};

// The first line that the reader runs on: a double quote that it does not
// close on its line, or a "\" that ends a line (or the file), which it drops
// with the line end; none when there is none. Read as the reader reads the
// lines (each ended by "\n"): a "\" takes the character after it, and a ";"
// outside quotes begins a comment, which ends with its line.
std::optional<RunOn> firstRunOn(QStringView text)
{
    int line = 1;
    std::optional<int> quoteOpenedOn;
    bool inComment = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar character = text.at(at);
        if (character == u'\n') {
            if (quoteOpenedOn)
                return RunOn{.lineNumber = *quoteOpenedOn, .kind = ConfigFileFault::Kind::QuoteLeftOpen};
            inComment = false;
            ++line;
        } else if (inComment) {
            continue;
        } else if (character == u'\\') {
            if (at + 1 == text.size() || text.at(at + 1) == u'\n')
                return RunOn{.lineNumber = line, .kind = ConfigFileFault::Kind::LineJoined};
            ++at;
        } else if (character == u'"') {
            quoteOpenedOn = quoteOpenedOn ? std::nullopt : std::optional(line);
        } else if (character == u';' && !quoteOpenedOn) {
            inComment = true;
        }
    }
    if (quoteOpenedOn)
        return RunOn{.lineNumber = *quoteOpenedOn, .kind = ConfigFileFault::Kind::QuoteLeftOpen};
    return std::nullopt;
}

// The line with the logins of the URLs in it taken off; a login that no URL
// reading takes off ("RepositoryUrl=alice:pw@host/") hidden up to its "@".
QString withoutLogins(const QString& line)
{
    return util::withoutUrlLogins(QStringList{util::withoutUrlLogins(line)}).first();
}

// Whether a line that is no ";" comment holds a login.
bool holdsLogin(const QStringList& lines)
{
    return std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return !withoutReaderBlanks(line).startsWith(QLatin1Char(';')) && withoutLogins(line) != line;
    });
}

} // namespace

std::optional<ConfigFileFault> configFileFault(const QByteArray& content)
{
    const bool marked = content.startsWith(byteOrderMark);
    const QList<QByteArray> lineBytes = linesOf(marked ? content.mid(byteOrderMark.size()) : content);
    QStringList lines;
    for (const QByteArray& bytes : lineBytes)
        lines.append(textOf(bytes));
    const auto fault = [&lines](ConfigFileFault::Kind kind, int lineNumber) {
        return ConfigFileFault{
            .kind = kind, .lineNumber = lineNumber, .line = lines.at(lineNumber - 1), .holdsLogin = holdsLogin(lines)};
    };
    if (marked)
        return fault(ConfigFileFault::Kind::ByteOrderMark, 1);
    // The first in the file; a line's own fault first, as what mends it (a
    // ";") makes a quote or a "\" of it none.
    const std::optional<RunOn> runOn = firstRunOn(lines.join(QLatin1Char('\n')));
    const int runOnLine = runOn ? runOn->lineNumber : int(lines.size()) + 1;
    for (int index = 0; index < std::min(runOnLine, int(lines.size())); ++index) {
        if (const std::optional<ConfigFileFault::Kind> kind = lineFault(lines.at(index), isUtf8(lineBytes.at(index))))
            return fault(*kind, index + 1);
    }
    if (runOn)
        return fault(runOn->kind, runOn->lineNumber);
    return std::nullopt;
}

QString configFileFaultText(const ConfigFileFault& fault, const QString& path)
{
    const QString shown = types::withUnshownEscaped(withoutLogins(fault.line));
    const QString notWritten = fault.holdsLogin
        ? QStringLiteral("; nothing is written to the file until then, and no login written in it is used")
        : QStringLiteral("; nothing is written to the file until then");
    switch (fault.kind) {
    case ConfigFileFault::Kind::ByteOrderMark:
        return QStringLiteral("\"%1\" begins with a byte order mark, which its reader takes for part of line 1 "
                              "(\"%2\"): save the file as UTF-8 without one%3.")
            .arg(path, shown, notWritten);
    case ConfigFileFault::Kind::QuoteLeftOpen:
        return QStringLiteral("Line %1 of \"%2\" (\"%3\") opens a double quote that it does not close, and its "
                              "reader takes what follows, the lines after it too, for part of the value: close the "
                              "quote on that line, or put a \"\\\" before a quote that belongs to the value%4.")
            .arg(QString::number(fault.lineNumber), path, shown, notWritten);
    case ConfigFileFault::Kind::LineJoined:
        return QStringLiteral("Line %1 of \"%2\" (\"%3\") ends with a \"\\\", which its reader drops and takes for "
                              "joining the next line to this one, losing what that line says: remove the \"\\\", or "
                              "write \"\\\\\" for one that belongs to the value%4.")
            .arg(QString::number(fault.lineNumber), path, shown, notWritten);
    case ConfigFileFault::Kind::KeyReadAsAnother: {
        const QString read = keyAsRead(keyOf(fault.line));
        return QStringLiteral("Line %1 of \"%2\" (\"%3\") has a key that its reader takes for \"%4\": write it as "
                              "\"%4\", or remove the line%5.")
            .arg(QString::number(fault.lineNumber), path, shown, read, notWritten);
    }
    case ConfigFileFault::Kind::NotUtf8:
        return QStringLiteral("Line %1 of \"%2\" (\"%3\") holds bytes that are not UTF-8, which its reader takes for "
                              "\"\uFFFD\": save the file as UTF-8%4.")
            .arg(QString::number(fault.lineNumber), path, shown, notWritten);
    case ConfigFileFault::Kind::NotASetting:
        break;
    }
    return QStringLiteral("Line %1 of \"%2\" (\"%3\") is neither a setting (\"key=value\"), a section "
                          "(\"[General]\") nor a comment (a line that starts with \";\"): start it with \";\" to "
                          "keep it as a comment, or remove it%4.")
        .arg(QString::number(fault.lineNumber), path, shown, notWritten);
}

} // namespace zentor
