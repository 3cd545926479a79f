#include "settings/config_file_form.h"

#include "types/shown_characters.h"
#include "util/url_credentials.h"

#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

#include <algorithm>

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

// The length of the line end at the place ("\r\n", "\n" or "\r"); 0 where
// there is none.
qsizetype lineEndAt(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return 0;
    if (text.at(at) == u'\r')
        return at + 1 < text.size() && text.at(at + 1) == u'\n' ? 2 : 1;
    return text.at(at) == u'\n' ? 1 : 0;
}

// The line (from 1) of the first double quote that the reader runs on past
// the end of its line, or to the end of the file, taking what follows for
// part of the value; none when each quote closes on its line. Read as the
// reader reads: a "\" takes the character after it, a line end too, and a
// ";" outside quotes begins a comment, which ends with its line.
std::optional<int> lineOfAQuoteLeftOpen(QStringView text)
{
    int line = 1;
    std::optional<int> quoteOpenedOn;
    bool inComment = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (const qsizetype lineEnd = lineEndAt(text, at)) {
            if (quoteOpenedOn)
                return quoteOpenedOn;
            inComment = false;
            ++line;
            at += lineEnd - 1;
            continue;
        }
        const QChar character = text.at(at);
        if (inComment)
            continue;
        if (character == u'\\') {
            // What it takes stays a line of the file, as an editor counts.
            if (const qsizetype lineEnd = lineEndAt(text, at + 1)) {
                ++line;
                at += lineEnd;
            } else {
                ++at;
            }
        } else if (character == u'"') {
            quoteOpenedOn = quoteOpenedOn ? std::nullopt : std::optional(line);
        } else if (character == u';' && !quoteOpenedOn) {
            inComment = true;
        }
    }
    return quoteOpenedOn;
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
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    const bool marked = content.startsWith(byteOrderMark);
    const QString text = QString::fromUtf8(marked ? content.mid(byteOrderMark.size()) : content);
    const QStringList lines = text.split(lineEnd);
    const auto fault = [&lines](ConfigFileFault::Kind kind, int lineNumber) {
        return ConfigFileFault{
            .kind = kind, .lineNumber = lineNumber, .line = lines.at(lineNumber - 1), .holdsLogin = holdsLogin(lines)};
    };
    if (marked)
        return fault(ConfigFileFault::Kind::ByteOrderMark, 1);
    // The first in the file; a line of no setting first, as what mends it
    // (a ";") makes a quote of it none.
    const int quoteLeftOpen = lineOfAQuoteLeftOpen(text).value_or(int(lines.size()) + 1);
    for (int index = 0; index < std::min(quoteLeftOpen, int(lines.size())); ++index) {
        if (!readsAsWritten(lines.at(index)))
            return fault(ConfigFileFault::Kind::NotASetting, index + 1);
    }
    if (quoteLeftOpen <= lines.size())
        return fault(ConfigFileFault::Kind::QuoteLeftOpen, quoteLeftOpen);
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
    case ConfigFileFault::Kind::NotASetting:
        break;
    }
    return QStringLiteral("Line %1 of \"%2\" (\"%3\") is neither a setting (\"key=value\"), a section "
                          "(\"[General]\") nor a comment (a line that starts with \";\"): start it with \";\" to "
                          "keep it as a comment, or remove it%4.")
        .arg(QString::number(fault.lineNumber), path, shown, notWritten);
}

} // namespace zentor
