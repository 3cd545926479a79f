#include "settings/config_file_change.h"

#include "platform/file_rights.h"
#include "platform/replacement_file.h"
#include "platform/stop_point.h"
#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "platform/unfinished_replacements.h"
#include "platform/whole_write.h"
#include "settings/config_file_content.h"
#include "settings/config_file_reading.h"
#include "settings/ini_value_text.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor {

namespace {

// Readable by all, as the file has always been made: it holds no login.
constexpr unsigned newFileMode = 0644;

bool isNoValue(const QVariant& value)
{
    return value.userType() == QMetaType::QStringList && value.toStringList().isEmpty();
}

// The file's bytes with the key's line set to the value, or taken out for
// no value; a key without a line gets one at the end.
QByteArray withValue(const ConfigFileReading& reading, const QString& key, const QVariant& value)
{
    QByteArray bytes = reading.bytes();
    const QByteArray lineEnd = reading.lineEnd();
    const QByteArray line = key.toLatin1() + '=' + iniValueText(value);
    const std::optional<ConfigFileReading::SettingLine> standing = reading.lineOf(key);
    if (isNoValue(value))
        return standing ? bytes.remove(standing->start, standing->next - standing->start) : bytes;
    if (standing)
        return bytes.replace(standing->start, standing->end - standing->start, line);
    // What the reader of earlier versions wrote at the head of a new file.
    if (bytes.isEmpty())
        return QByteArrayLiteral("[General]") + lineEnd + line + lineEnd;
    if (!bytes.endsWith('\n') && !bytes.endsWith('\r'))
        bytes += lineEnd;
    return bytes + line + lineEnd;
}

// Whether the bytes read back as nothing but the value of the key that was
// set: a list of one reads as its text, a boolean as "true" or "false".
bool readsBack(const QByteArray& bytes, const QString& key, const QVariant& value)
{
    const ConfigFileReading reading(bytes);
    const QVariant read = reading.value(key);
    if (!reading.faults().isEmpty() || read.isNull() != isNoValue(value))
        return false;
    const QStringList expected = value.userType() == QMetaType::QStringList ? value.toStringList()
                                                                            : QStringList{value.toString()};
    return isNoValue(value) || read.toStringList() == expected;
}

// Why nothing is written at the path where a link or no regular file
// stands; none where a regular file stands, or nothing.
std::optional<QString> standsInTheWay(const QString& path)
{
    struct stat standing {};
    if (::lstat(QFile::encodeName(path).constData(), &standing) != 0)
        return errno == ENOENT ? std::nullopt
                               : std::optional(QStringLiteral("\"%1\" cannot be looked at: %2")
                                                   .arg(path, platform::systemErrorText(errno)));
    if (S_ISLNK(standing.st_mode))
        return QStringLiteral("\"%1\" is a link (to \"%2\"), and the configuration file is written through no "
                              "link nor put in its place: change the file it leads to by hand, or put the file "
                              "itself at \"%1\"")
            .arg(path, platform::readSymbolicLink(path).value_or(QString()));
    if (!S_ISREG(standing.st_mode))
        return notAFileText(path, standing.st_mode);
    return std::nullopt;
}

// Whether this process may write the file that stands at the path.
std::expected<void, int> writableFile(const QString& path)
{
    return platform::checkEffectiveAccess(path, W_OK);
}

} // namespace

QString faultyConfigFileCause()
{
    return QStringLiteral("it cannot be read cleanly, and is not written over");
}

std::expected<void, QString> changeConfigFile(const RepositoryCredentials::Lock&, const QString& path,
                                              const QString& key, const QVariant& value)
{
    if (const std::optional<QString> inTheWay = standsInTheWay(path))
        return std::unexpected(*inTheWay);
    const std::expected<std::optional<ConfigFileContent>, QString> standing =
        readConfigFile(path, LinkAtPath::Refused);
    if (!standing)
        return std::unexpected(standing.error());
    const ConfigFileReading reading(*standing ? (*standing)->bytes : QByteArray());
    if (!reading.faults().isEmpty())
        return std::unexpected(faultyConfigFileCause());
    const QByteArray changed = withValue(reading, key, value);
    if (!readsBack(changed, key, value))
        return std::unexpected(QStringLiteral("the value cannot be written so that the file reads back as it"));
    // No file is made to hold nothing, nor one written that would not change.
    if (changed == reading.bytes())
        return {};
    // Every later run would refuse to read it, the value just set with the
    // rest.
    if (changed.size() > largestConfigFileSize)
        return std::unexpected(QStringLiteral("with the change it would hold %1 bytes, more than the %2 MiB that a "
                                              "configuration file may hold: make room in \"%3\" by hand")
                                   .arg(QString::number(changed.size()),
                                        QString::number(largestConfigFileSize / (1024 * 1024)), path));
    // A file that its owner made read-only stays as it is, as it did for the
    // reader that wrote it before: a file put in its place would need the
    // right to change its folder alone.
    if (*standing) {
        if (const std::expected<void, int> writable = writableFile(path); !writable)
            return std::unexpected(QStringLiteral("\"%1\" cannot be written: %2")
                                       .arg(path, platform::systemErrorText(writable.error())));
    }
    const unsigned mode = *standing ? (*standing)->status.st_mode & 07777 : newFileMode;
    std::expected<platform::ReplacementFile, int> replacement = platform::ReplacementFile::createBeside(path, mode);
    if (!replacement)
        return std::unexpected(QStringLiteral("a new file cannot be made beside \"%1\": %2")
                                   .arg(path, platform::systemErrorText(replacement.error())));
    if (const std::expected<void, int> written =
            platform::writeWhole(replacement->descriptor(), changed.constData(), changed.size());
        !written)
        return std::unexpected(platform::systemErrorText(written.error()));
    platform::stopPoint("config-file-written");
    if (const std::expected<void, int> placed = replacement->putInPlace(); !placed)
        return std::unexpected(QStringLiteral("\"%1\" cannot be replaced: %2")
                                   .arg(path, platform::systemErrorText(placed.error())));
    return {};
}

std::optional<QString> configFileKeptAsItStands(const QString& path)
{
    if (const std::expected<QString, int> target = platform::readSymbolicLink(path))
        return QStringLiteral("through the link at its path (to \"%1\")").arg(*target);
    // Nothing there is a file to make.
    if (const std::expected<void, int> writable = writableFile(path); !writable && writable.error() != ENOENT)
        return QStringLiteral("while it cannot be written (%1)").arg(platform::systemErrorText(writable.error()));
    return std::nullopt;
}

std::expected<QVariant, QString> configFileValue(const RepositoryCredentials::Lock&, const QString& path,
                                                 const QString& key)
{
    const std::expected<std::optional<ConfigFileContent>, QString> standing =
        readConfigFile(path, LinkAtPath::Followed);
    if (!standing)
        return std::unexpected(standing.error());
    if (!*standing)
        return QVariant();
    const ConfigFileReading reading((*standing)->bytes);
    if (!reading.faults().isEmpty())
        return std::unexpected(faultyConfigFileCause());
    return reading.value(key);
}

void removeUnfinishedConfigChanges(const RepositoryCredentials::Lock&, const QString& path)
{
    platform::removeUnfinishedReplacements(path);
}

} // namespace zentor
