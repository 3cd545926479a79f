#include "logging/log_file_family.h"

#include <QDir>
#include <QFile>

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
    QFileInfoList files = QDir(logDirectory()).entryInfoList({filter}, QDir::Files, QDir::Time);
    if (options.fileNamePrefix.isEmpty()) {
        // Without a prefix the filter matches any "*.log"; only time-stamped names are ours.
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [this](const QFileInfo& file) {
                                       return !timestampedName.match(file.fileName()).hasMatch();
                                   }),
                    files.end());
    }
    return files;
}

int LogFileFamily::removeOldFiles(int limit) const
{
    QFileInfoList files = listLogFiles();
    while (!files.isEmpty() && files.size() >= limit)
        QFile::remove(files.takeLast().absoluteFilePath());
    return int(files.size());
}

QString LogFileFamily::makeFileName(const QDateTime& openedAt) const
{
    QDir().mkpath(logDirectory());
    const bool singleNamed = options.singleFile && !options.fileNamePrefix.isEmpty();
    const QString timestamp = singleNamed ? QString() : openedAt.toString(options.timestampFormat);
    QString name = fileName(timestamp, QString());
    // The single file is appended to, so its name is taken as it is.
    if (options.singleFile)
        return name;
    for (int collision = 1; QFile::exists(name); ++collision)
        name = fileName(timestamp, QStringLiteral("_%1").arg(collision));
    return name;
}

QString LogFileFamily::fileName(const QString& timestamp, const QString& suffix) const
{
    return logDirectory() + QDir::separator() + options.fileNamePattern.arg(options.fileNamePrefix, timestamp, suffix);
}
