#pragma once

#include "logging/log_options.h"

#include <QDateTime>
#include <QFileInfoList>
#include <QRegularExpression>

#include <optional>

// A log file opened for writing: its descriptor, which the receiver closes,
// and its name.
struct NewLogFile {
    int descriptor = -1;
    QString name;
};

// The log files of one logger in its folder: how they are named, which files
// count as its own, and removing the oldest of them.
class LogFileFamily {
public:
    explicit LogFileFamily(const LogOptions& options);

    QString logDirectory() const;
    // The family's files, newest modification first: regular files only.
    // Other files of the folder, and links, never count.
    QFileInfoList listLogFiles() const;
    // Deletes the oldest files until fewer than limit remain; returns how many remain.
    int removeOldFiles(int limit) const;
    // Creates the folder and a new file named after the given time (mode
    // 0644), never opening what stands there: a per-run name that is taken,
    // by a file or a link, gets "_1", "_2" ... before the extension. The
    // single file is opened for appending, but never through a link. Nothing
    // when no file can be made.
    std::optional<NewLogFile> createFile(const QDateTime& openedAt) const;

private:
    QString fileName(const QString& timestamp, const QString& suffix) const;

    const LogOptions options;
    const QRegularExpression timestampedName;
};
