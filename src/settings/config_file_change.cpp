#include "settings/config_file_change.h"

#include "platform/file_descriptor.h"
#include "platform/new_file.h"
#include "platform/replacement_folder.h"
#include "platform/stop_point.h"
#include "platform/unfinished_replacements.h"
#include "platform/whole_write.h"
#include "settings/config_file_form.h"
#include "settings/config_file_readings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor {

namespace {

// Where the file is written: what a link at the path leads to, as Qt's
// settings write through a link to the user's own file.
QString writtenPath(const QString& path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.filePath();
}

// The file's bytes into a new file at copyPath with the file's mode; the
// file as it was read, when there is one.
std::expected<std::optional<ConfigFileContent>, int> copyFile(const QString& path, const QString& copyPath)
{
    std::expected<std::optional<ConfigFileContent>, int> original = readConfigFile(path);
    if (!original || !*original)
        return original;
    const QByteArray& bytes = (*original)->bytes;
    const std::expected<platform::FileDescriptor, int> copy =
        platform::createNewFile(copyPath, (*original)->status.st_mode & 07777);
    if (!copy)
        return std::unexpected(copy.error());
    if (const std::expected<void, int> written = platform::writeWhole(copy->get(), bytes.constData(), bytes.size());
        !written)
        return std::unexpected(written.error());
    return original;
}

// Qt's settings read a file again only when its size or its modification
// time, to the millisecond, differs from the one they read. Each copy is
// dated at least a millisecond after the file it replaces, so that every new
// file is read again.
void dateLater(const QString& copyPath, const struct stat& replaced)
{
    const QByteArray name = QFile::encodeName(copyPath);
    const auto milliseconds = [](const struct timespec& time) {
        return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
    };
    struct stat copy {};
    if (::stat(name.constData(), &copy) != 0 || milliseconds(copy.st_mtim) > milliseconds(replaced.st_mtim))
        return;
    const qint64 later = milliseconds(replaced.st_mtim) + 1;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000), long(later % 1000) * 1'000'000}};
    ::utimensat(AT_FDCWD, name.constData(), times, 0);
}

// The file's copy in a private folder beside it, where none but this run
// changes it; the file copied, when there was one.
struct PrivateCopy {
    platform::ReplacementFolder folder;
    std::optional<ConfigFileContent> original;
};

std::expected<PrivateCopy, QSettings::Status> privateCopy(const QString& target)
{
    std::expected<platform::ReplacementFolder, int> folder = platform::ReplacementFolder::createBeside(target);
    if (!folder)
        return std::unexpected(QSettings::AccessError);
    std::expected<std::optional<ConfigFileContent>, int> copied = copyFile(target, folder->filePath());
    if (!copied)
        return std::unexpected(QSettings::AccessError);
    return PrivateCopy{.folder = std::move(*folder), .original = std::move(*copied)};
}

} // namespace

std::expected<void, QSettings::Status> changeConfigFile(const RepositoryCredentials::Lock&, const QString& path,
                                                        const QString& key, const QVariant& value)
{
    const QString target = writtenPath(path);
    QDir().mkpath(QFileInfo(target).absolutePath());
    std::expected<PrivateCopy, QSettings::Status> made = privateCopy(target);
    if (!made)
        return std::unexpected(made.error());
    platform::ReplacementFolder& folder = made->folder;
    const std::optional<ConfigFileContent>& replaced = made->original;
    // A line that the reader takes for other text than was written would
    // be written back as so read, or dropped.
    if (replaced && configFileFault(replaced->bytes))
        return std::unexpected(QSettings::FormatError);
    {
        QSettings copy(folder.filePath(), QSettings::IniFormat);
        copy.setIniCodec("UTF-8");
        if (value.userType() == QMetaType::QStringList && value.toStringList().isEmpty())
            copy.remove(key);
        else
            copy.setValue(key, value);
        copy.sync();
        if (copy.status() != QSettings::NoError)
            return std::unexpected(copy.status());
    }
    // Qt writes no file that would hold nothing: none was there, none is.
    if (!replaced && !QFileInfo::exists(folder.filePath()))
        return {};
    if (replaced)
        dateLater(folder.filePath(), replaced->status);
    platform::stopPoint("config-file-written");
    if (!folder.putInPlace())
        return std::unexpected(QSettings::AccessError);
    return {};
}

std::expected<QVariant, QSettings::Status> configFileValue(const RepositoryCredentials::Lock&, const QString& path,
                                                          const QString& key)
{
    const std::expected<PrivateCopy, QSettings::Status> made = privateCopy(writtenPath(path));
    if (!made)
        return std::unexpected(made.error());
    if (!made->original)
        return QVariant();
    // What the reader makes of such a file is not what it says: read so, it
    // could let a login go that the file still uses.
    if (configFileFault(made->original->bytes))
        return std::unexpected(QSettings::FormatError);
    QSettings copy(made->folder.filePath(), QSettings::IniFormat);
    copy.setIniCodec("UTF-8");
    const QVariant value = copy.value(key);
    if (copy.status() != QSettings::NoError)
        return std::unexpected(copy.status());
    return value;
}

void removeUnfinishedConfigChanges(const RepositoryCredentials::Lock&, const QString& path)
{
    platform::removeUnfinishedReplacements(writtenPath(path));
}

} // namespace zentor
