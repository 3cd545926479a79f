#include "settings/config_file_readings.h"

#include "platform/file_descriptor.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zentor {

std::expected<std::optional<ConfigFileContent>, int> readConfigFile(const QString& path)
{
    const platform::FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.isOpen())
        return errno == ENOENT ? std::expected<std::optional<ConfigFileContent>, int>(std::nullopt)
                               : std::unexpected(errno);
    ConfigFileContent content{};
    if (::fstat(file.get(), &content.status) != 0)
        return std::unexpected(errno);
    if (!S_ISREG(content.status.st_mode))
        return std::unexpected(S_ISDIR(content.status.st_mode) ? EISDIR : EINVAL);
    QFile reader;
    if (!reader.open(file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::unexpected(EIO);
    content.bytes = reader.readAll();
    if (reader.error() != QFileDevice::NoError)
        return std::unexpected(EIO);
    return content;
}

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

bool isHexDigit(QChar character)
{
    return QStringLiteral("0123456789abcdefABCDEF").contains(character);
}

// Whether a "\" begins an escape that the settings reader does not know, and
// drops with the character after it, or ends the line. It knows the escapes
// of C: a letter of "abfnrtv", a quote, "?" or "\" itself, "x" and hex
// digits, and octal digits.
bool holdsDroppingEscape(const QString& written)
{
    static const QString named = QStringLiteral("abfnrtv\"'?\\");
    for (qsizetype at = written.indexOf(QLatin1Char('\\')); at >= 0; at = written.indexOf(QLatin1Char('\\'), at)) {
        if (at + 1 == written.size())
            return true;
        const QChar escaped = written.at(at + 1);
        const bool known = named.contains(escaped) || (escaped >= QLatin1Char('0') && escaped <= QLatin1Char('7'))
            || (escaped == QLatin1Char('x') && at + 2 < written.size() && isHexDigit(written.at(at + 2)));
        if (!known)
            return true;
        at += 2;
    }
    return false;
}

} // namespace

std::optional<MisreadValue> misreadValue(const QString& filePath, const QString& key)
{
    const std::expected<std::optional<ConfigFileContent>, int> file = readConfigFile(filePath);
    if (!file || !*file)
        return std::nullopt;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    // Whole: a NUL byte ends no text for the reader.
    const QByteArray& bytes = (*file)->bytes;
    const QStringList lines = QString::fromUtf8(bytes.constData(), bytes.size()).split(lineEnd);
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
            return MisreadValue{.written = written.trimmed(), .misreading = ValueMisreading::CutByComment};
        if (holdsDroppingEscape(written))
            return MisreadValue{.written = written.trimmed(), .misreading = ValueMisreading::EscapeDropsText};
        if (written.contains(QChar(QChar::ByteOrderMark)))
            return MisreadValue{.written = written.trimmed(), .misreading = ValueMisreading::DropsByteOrderMark};
    }
    return std::nullopt;
}

} // namespace zentor
