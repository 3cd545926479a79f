/*
 * Writes log lines to one family of files on a thread of its own. Callers push lines into the
 * queue, and the writer thread pops them, opening, rolling and pruning files through the file
 * family. A file rolls after a set number of lines, or, in single-file mode, when a line would
 * take it past the byte limit. In that mode the full file is first renamed to a ".0." name.
 */
#include "logging/user_space_logger.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <system_error>
#include <unistd.h>

UserSpaceLogger::UserSpaceLogger(const LogOptions& options)
    : options(options)
    , files(options)
{
    // Single-file mode prunes nothing, here or in rollFile; its rename keeps at most one earlier
    // copy.
    if (!options.singleFile)
        files.removeOldFiles(fileLimit());
    fileCount = int(files.listLogFiles().size());
    openedAt = QDateTime::currentDateTime();
    // With a prefix the first line opens the file, so a silent run leaves none behind.
    if (options.fileNamePrefix.isEmpty())
        openFile();
    queue.setOpen();
    writerThread = std::thread(&UserSpaceLogger::run, this);
}

UserSpaceLogger::~UserSpaceLogger()
{
    queue.close();
    try {
        writerThread.join();
    } catch (const std::system_error& error) {
        qCritical("Logger error %s\n", error.what());
    }
    file.close();
}

void UserSpaceLogger::write(const QString& line)
{
    queue.push(line);
}

bool UserSpaceLogger::waitUntilWritten(std::chrono::milliseconds timeout)
{
    return queue.waitUntilDone(timeout);
}

bool UserSpaceLogger::runsOnWriterThread() const
{
    return std::this_thread::get_id() == writerThread.get_id();
}

void UserSpaceLogger::run()
{
    // The queue hands out what is left after it was closed, so no line is lost at the stop.
    while (const std::optional<QString> line = queue.pop()) {
        // Empty lines are skipped but still marked done like every other line.
        if (!line->isEmpty())
            writeInternal(*line);
        queue.markDone();
    }
}

void UserSpaceLogger::writeInternal(const QString& line)
{
    // This retries the open for each line while the current file holds no lines. That covers the
    // deferred first file of a prefixed family and a roll whose open failed.
    if (!file.isOpen() && lineCount == 0)
        openFile();
    if (shouldRoll(line))
        rollFile();
    // Without a usable file the line is dropped: logging must never end the process.
    if (!file.isOpen())
        return;
    file.write((line + QLatin1Char('\n')).toUtf8());
    ++lineCount;
}

int UserSpaceLogger::fileLimit() const
{
    return options.singleFile ? options.maxFilesSingle : options.maxFiles;
}

bool UserSpaceLogger::shouldRoll(const QString& line) const
{
    // With the default 104857600 limit, a file at 104857590 bytes rolls for an 11-character line,
    // since 104857601 exceeds the limit.
    if (options.singleFile)
        return file.size() + line.size() > options.maxFileSize;
    // The check runs before the write, so with the default 1000 the 1001st line rolls.
    return lineCount == options.maxLinesPerFile;
}

void UserSpaceLogger::openFile()
{
    const std::optional<NewLogFile> created = files.createFile(openedAt);
    if (!created)
        return;
    // Append only in single-file mode, so that an existing single file keeps its earlier lines.
    const QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Text | QIODevice::Unbuffered
        | (options.singleFile ? QIODevice::Append : QIODevice::OpenMode());
    if (!file.open(created->descriptor, mode, QFileDevice::AutoCloseHandle)) {
        ::close(created->descriptor);
        return;
    }
    fileName = created->name;
}

void UserSpaceLogger::rollFile()
{
    // Pruning brings the count below the limit before the new file is counted. For example, limit
    // 5 with 5 files leaves 4, and the increment makes 5.
    if (fileCount >= fileLimit() && !options.singleFile)
        fileCount = files.removeOldFiles(fileLimit());
    file.close();
    if (options.singleFile && !fileName.isEmpty()) {
        const QFileInfo closed(fileName);
        // For example, logs/app.log becomes logs/app.0.log; completeBaseName keeps any inner dots.
        const QString keptName = closed.absolutePath() + QDir::separator() + closed.completeBaseName()
            + QStringLiteral(".0.") + closed.suffix();
        QFile::remove(keptName);
        QFile::rename(fileName, keptName);
    }
    ++fileCount;
    openedAt = QDateTime::currentDateTime();
    openFile();
    // This is reset even when openFile failed, so writeInternal tries again on the next line.
    lineCount = 0;
}
