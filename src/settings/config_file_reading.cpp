#include "settings/config_file_reading.h"

#include "settings/ini_value_text.h"
#include "settings/setting_keys.h"

#include <QStringList>

#include <algorithm>

namespace zentor {

namespace {

using Kind = ConfigFileFault::Kind;

const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

const QStringList& knownKeys()
{
    static const QStringList keys{settingKeys::dumpJsonInputOutput, settingKeys::loggingRules,
                                  settingKeys::repositoryUrl, settingKeys::stderrLogLevel};
    return keys;
}

struct LineSpan {
    qsizetype start;
    qsizetype end;
    qsizetype next;
};

// The file's lines, split where the reader ends a line ("\r\n", "\n" or
// "\r"); a file that ends with a line end ends with an empty line.
QVector<LineSpan> linesOf(const QByteArray& bytes)
{
    QVector<LineSpan> lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        if (bytes.at(at) != '\n' && bytes.at(at) != '\r')
            continue;
        const qsizetype end = at;
        if (bytes.at(at) == '\r' && at + 1 < bytes.size() && bytes.at(at + 1) == '\n')
            ++at;
        lines.append({.start = start, .end = end, .next = at + 1});
        start = at + 1;
    }
    lines.append({.start = start, .end = bytes.size(), .next = bytes.size()});
    return lines;
}

// The blanks that the reader skips before a line and around a key, and no
// other: a line that starts with another (U+00A0, a form feed) is no
// setting to it.
bool isBlank(char character)
{
    return character == ' ' || character == '\t';
}

qsizetype firstNonBlank(const QByteArray& line, qsizetype from)
{
    while (from < line.size() && isBlank(line.at(from)))
        ++from;
    return from;
}

// What the reader writes in a key as it stands; it reads "/" and "\" as the
// separator of a group of settings and "%XX" as a character.
bool isKeyCharacter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9') || character == '_' || character == '-' || character == '.';
}

// The bytes as text, whole: a NUL byte ends no text here, as it ends none
// for the reader.
QString textOf(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.constData(), int(bytes.size()));
}

bool isUtf8(const QByteArray& bytes)
{
    return textOf(bytes).toUtf8() == bytes;
}

// The key as the reader takes it (QSettingsPrivate::iniUnescapedKey): "%XX"
// and "%UXXXX" stand for the character of that hexadecimal code, a "\" for
// a "/".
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

// Whether the reader takes the section line (from its "[") for [General]:
// the name up to its "]", or to the line's end, blanks around it dropped,
// in any case. The line ends at a ";" outside double quotes, and a "\"
// takes the byte after it.
bool readsAsGeneral(const QByteArray& line)
{
    qsizetype end = line.size();
    bool quoted = false;
    for (qsizetype at = 0; at < line.size(); ++at) {
        if (line.at(at) == '\\') {
            ++at;
        } else if (line.at(at) == '"') {
            quoted = !quoted;
        } else if (line.at(at) == ';' && !quoted) {
            end = at;
            break;
        }
    }
    const qsizetype close = line.indexOf(']');
    const QByteArray name = close >= 0 && close < end ? line.mid(1, close - 1) : line.mid(1, end - 1);
    // The reader compares up to a NUL byte, as here.
    return qstricmp(name.trimmed().constData(), "general") == 0;
}

// "[General]" as written, blanks or a comment after it.
bool isGeneralSection(const QByteArray& line)
{
    static const QByteArray general = QByteArrayLiteral("[General]");
    if (!line.startsWith(general))
        return false;
    const qsizetype after = firstNonBlank(line, general.size());
    return after == line.size() || line.at(after) == ';';
}

Kind kindOf(IniValueFault::Kind kind)
{
    switch (kind) {
    case IniValueFault::Kind::Escape:
        return Kind::Escape;
    case IniValueFault::Kind::Quote:
        return Kind::QuoteInValue;
    case IniValueFault::Kind::Hash:
        return Kind::HashInValue;
    case IniValueFault::Kind::Typed:
        break;
    }
    return Kind::TypedValue;
}

// A line that is no blank, comment or section, as a setting.
struct SettingReading {
    // The key, where it is one that the reader reads as written and in the
    // case of a setting that it names; empty otherwise.
    QString key;
    QVariant value;
    std::optional<Kind> fault;
    QString detail;
};

SettingReading readSetting(const QByteArray& line, qsizetype first)
{
    SettingReading reading;
    const auto faulty = [&reading](Kind kind, QString detail = QString()) {
        reading.fault = kind;
        reading.detail = std::move(detail);
        return reading;
    };
    if (line.at(first) == '#')
        return faulty(Kind::NotASetting);
    // Where the reader ends the line and its key: the first "=" outside
    // double quotes is the key's end, a ";" outside them the line's, and a
    // "\" takes the byte after it, the line end too.
    bool quoted = false;
    bool joined = false;
    qsizetype equals = -1;
    qsizetype comment = -1;
    for (qsizetype at = first; at < line.size(); ++at) {
        const char character = line.at(at);
        if (character == '\\') {
            if (at + 1 == line.size()) {
                joined = true;
                break;
            }
            ++at;
        } else if (character == '"') {
            quoted = !quoted;
        } else if (character == '=' && !quoted && equals < 0) {
            equals = at;
        } else if (character == ';' && !quoted) {
            comment = at;
            break;
        }
    }
    const auto runOn = [&]() -> std::optional<Kind> {
        if (joined)
            return Kind::LineJoined;
        if (quoted)
            return Kind::QuoteLeftOpen;
        return std::nullopt;
    };
    if (equals < 0)
        return faulty(runOn().value_or(Kind::NotASetting));
    qsizetype keyEnd = equals;
    while (keyEnd > first && isBlank(line.at(keyEnd - 1)))
        --keyEnd;
    const QByteArray key = line.mid(first, keyEnd - first);
    if (key.isEmpty())
        return faulty(Kind::NotASetting);
    if (!std::all_of(key.cbegin(), key.cend(), isKeyCharacter)) {
        const QString read = keyAsRead(textOf(key));
        return faulty(Kind::KeyForm, knownKeys().contains(read) ? read : QString());
    }
    const QString written = QString::fromLatin1(key);
    for (const QString& known : knownKeys()) {
        if (written != known && written.compare(known, Qt::CaseInsensitive) == 0)
            return faulty(Kind::KeyCase, known);
    }
    reading.key = written;
    if (const std::optional<Kind> kind = runOn())
        return faulty(*kind);
    if (comment >= 0)
        return faulty(Kind::CutByComment);
    const std::expected<QVariant, IniValueFault> value = readIniValue(line.mid(equals + 1));
    if (!value)
        return faulty(kindOf(value.error().kind), value.error().written);
    reading.value = *value;
    return reading;
}

} // namespace

ConfigFileReading::ConfigFileReading(QByteArray bytes) : content(std::move(bytes))
{
    const bool marked = content.startsWith(byteOrderMark);
    const QVector<LineSpan> lines = linesOf(content);
    QVector<std::optional<ConfigFileFault>> lineFaults(lines.size());
    // The keys before the first section are the [General] section's.
    bool inGeneral = true;
    for (int index = 0; index < lines.size(); ++index) {
        const LineSpan& span = lines.at(index);
        const QByteArray line = content.mid(span.start, span.end - span.start);
        const int number = index + 1;
        const auto fault = [&](Kind kind, const QString& detail = QString()) {
            return ConfigFileFault{.kind = kind, .lineNumber = number, .line = textOf(line), .detail = detail};
        };
        const qsizetype first = firstNonBlank(line, 0);
        if (first == line.size() || line.at(first) == ';')
            continue;
        std::optional<ConfigFileFault>& lineFault = lineFaults[index];
        // Text from UTF-8 drops a mark that begins it: the line shows as it
        // does in an editor.
        if (index == 0 && marked)
            lineFault = fault(Kind::FileBeginsWithByteOrderMark);
        else if (line.contains(byteOrderMark))
            lineFault = fault(Kind::ByteOrderMark);
        else if (!isUtf8(line))
            lineFault = fault(Kind::NotUtf8);
        // The reader skips a mark at the file's start where it looks for
        // sections, and reads it as part of a key.
        const qsizetype sectionFirst = firstNonBlank(line, index == 0 && marked ? byteOrderMark.size() : 0);
        if (sectionFirst < line.size() && line.at(sectionFirst) == '[') {
            inGeneral = readsAsGeneral(line.mid(sectionFirst));
            if (!lineFault && !isGeneralSection(line.mid(first)))
                lineFault = fault(Kind::Section, inGeneral ? QStringLiteral("[General]") : QString());
            continue;
        }
        const SettingReading setting = readSetting(line, first);
        if (!lineFault && setting.fault)
            lineFault = fault(*setting.fault, setting.detail);
        if (setting.key.isEmpty() || !inGeneral)
            continue;
        // The reader takes the later line's value.
        if (const auto earlier = settings.constFind(setting.key); earlier != settings.cend()) {
            std::optional<ConfigFileFault>& earlierFault = lineFaults[earlier->line.lineNumber - 1];
            if (!earlierFault) {
                earlierFault = ConfigFileFault{.kind = Kind::SetAgain,
                                               .lineNumber = earlier->line.lineNumber,
                                               .line = textOf(content.mid(earlier->line.start,
                                                                          earlier->line.end - earlier->line.start)),
                                               .detail = setting.key,
                                               .laterLine = number};
            }
        }
        settings.insert(setting.key,
                        Setting{.line = {.lineNumber = number, .start = span.start, .end = span.end, .next = span.next},
                                .value = lineFault ? QVariant() : setting.value,
                                .fault = lineFault});
    }
    for (const std::optional<ConfigFileFault>& each : std::as_const(lineFaults)) {
        if (each)
            faultyLines.append(*each);
    }
}

bool ConfigFileReading::holdsLogin() const
{
    for (const LineSpan& span : linesOf(content)) {
        const QString line = textOf(content.mid(span.start, span.end - span.start));
        if (!line.trimmed().startsWith(QLatin1Char(';')) && configLineWithoutLogins(line) != line)
            return true;
    }
    return false;
}

QVariant ConfigFileReading::value(const QString& key) const
{
    const auto setting = settings.constFind(key);
    return setting == settings.cend() ? QVariant() : setting->value;
}

std::optional<ConfigFileFault> ConfigFileReading::faultOf(const QString& key) const
{
    const auto setting = settings.constFind(key);
    return setting == settings.cend() ? std::nullopt : setting->fault;
}

std::optional<ConfigFileReading::SettingLine> ConfigFileReading::lineOf(const QString& key) const
{
    const auto setting = settings.constFind(key);
    return setting == settings.cend() ? std::nullopt : std::optional(setting->line);
}

QByteArray ConfigFileReading::lineEnd() const
{
    for (qsizetype at = 0; at < content.size(); ++at) {
        if (content.at(at) == '\n')
            return QByteArrayLiteral("\n");
        if (content.at(at) == '\r')
            return at + 1 < content.size() && content.at(at + 1) == '\n' ? QByteArrayLiteral("\r\n")
                                                                            : QByteArrayLiteral("\r");
    }
    return QByteArrayLiteral("\n");
}

} // namespace zentor
