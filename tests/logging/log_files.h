#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The lines of a log file.
QStringList readLines(const QString& path);

// Creates a file with the given modification time.
void makeFile(const QString& path, const QDateTime& modified);

// The names of the files in a folder, sorted.
QStringList fileNames(const QString& folder);

// A time-stamped log file name: prefix, "yyyy-MM-dd_HH-mm-ss", an optional "_n", ".log".
bool isTimestampedName(const QString& name, const QString& prefix);
