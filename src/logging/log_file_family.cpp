#include "logging/log_file_family.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace {

// The collision number of a name ("_2" before the extension gives 2; none gives 0).
int collisionNumber(const QString& fileName)
{
    static const QRegularExpression suffix(QStringLiteral(R"(_(\d+)\.[^.]*$)"));
    return suffix.match(fileName).captured(1).toInt();
}

// Newest first. Files written within one tick of the clock share their time;
// of those, the later collision number was opened later.
bool isNewer(const QFileInfo& a, const QFileInfo& b)
{
    const QDateTime aModified = a.lastModified();
    const QDateTime bModified = b.lastModified();
    if (aModified != bModified)
        return aModified > bModified;
    return collisionNumber(a.fileName()) > collisionNumber(b.fileName());
}

} // namespace

LogFileFamily::LogFileFamily(const LogOptions& options)
    : options(options)
    , timestampedName(QRegularExpression::anchoredPattern(options.fileNameRegex))
{
}

QString LogFileFamily::logDirectory() const
{
    return options.directory + QDir::separator() + options.subdirectory;
}

QFileInfoList LogFileFamily::listLogFiles() const
{
    const QString filter = options.fileNamePattern.arg(options.fileNamePrefix, QStringLiteral("*"), QString());
    QFileInfoList files = QDir(logDirectory()).entryInfoList({filter}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    if (options.fileNamePrefix.isEmpty()) {
        // Without a prefix the filter matches any "*.log"; only time-stamped names are ours.
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [this](const QFileInfo& file) {
                                       return !timestampedName.match(file.fileName()).hasMatch();
                                   }),
                    files.end());
    }
    std::stable_sort(files.begin(), files.end(), isNewer);
    return files;
}

int LogFileFamily::removeOldFiles(int limit) const
{
    QFileInfoList files = listLogFiles();
    while (!files.isEmpty() && files.size() >= limit)
        QFile::remove(files.takeLast().absoluteFilePath());
    return int(files.size());
}

std::optional<NewLogFile> LogFileFamily::createFile(const QDateTime& openedAt) const
{
    QDir().mkpath(logDirectory());
    const bool singleNamed = options.singleFile && !options.fileNamePrefix.isEmpty();
    const QString timestamp = singleNamed ? QString() : openedAt.toString(options.timestampFormat);
    // The single file is appended to, so its name is taken as it is.
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (options.singleFile ? O_APPEND : O_EXCL);
    QString name = fileName(timestamp, QString());
    for (int collision = 1;; ++collision) {
        const int descriptor = ::open(QFile::encodeName(name).constData(), flags, 0644);
        if (descriptor >= 0)
            return NewLogFile{descriptor, name};
        if (errno != EEXIST)
            return std::nullopt;
        name = fileName(timestamp, QStringLiteral("_%1").arg(collision));
    }
}

QString LogFileFamily::fileName(const QString& timestamp, const QString& suffix) const
{
    return logDirectory() + QDir::separator() + options.fileNamePattern.arg(options.fileNamePrefix, timestamp, suffix);
}
