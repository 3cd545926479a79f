#pragma once

#include "logging/log_options.h"

#include <QDateTime>
#include <QFileInfoList>
#include <QRegularExpression>

// The log files of one logger in its folder: how they are named, which files
// count as its own, and removing the oldest of them.
class LogFileFamily {
public:
    explicit LogFileFamily(const LogOptions& options);

    QString logDirectory() const;
    // The family's files, newest modification first. Other files of the folder never count.
    QFileInfoList listLogFiles() const;
    // Deletes the oldest files until fewer than limit remain; returns how many remain.
    int removeOldFiles(int limit) const;
    // Creates the folder and names the next file after the given time. Per-run
    // names that exist already get "_1", "_2" ... before the extension.
    QString makeFileName(const QDateTime& openedAt) const;

private:
    QString fileName(const QString& timestamp, const QString& suffix) const;

    const LogOptions options;
    const QRegularExpression timestampedName;
};
