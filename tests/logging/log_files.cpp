/*
 * Helpers for the logging tests: reading a log's lines, making a file with a chosen modification
 * time, listing a folder's files and recognising time-stamped log names.
 */
#include "log_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A final line break leaves an empty last piece, which is dropped: "a\nb\n" gives two lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void makeFile(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("old\n");
    // Flushing writes the data before the time is set, so the later close does not change it.
    file.flush();
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QStringList fileNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

bool isTimestampedName(const QString& name, const QString& prefix)
{
    // Anchored, so everything after the prefix must match.
    static const QRegularExpression stamp(
        QRegularExpression::anchoredPattern(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(_\d+)?\.log)"));
    return name.startsWith(prefix) && stamp.match(name.mid(prefix.size())).hasMatch();
}
