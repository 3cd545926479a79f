#pragma once

#include "logging/blocking_queue.h"
#include "logging/log_file_family.h"
#include "logging/log_options.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <chrono>
#include <thread>

// One family of log files fed by a queue of lines and written by a thread of
// its own, so that logging never waits for the disk.
class UserSpaceLogger {
public:
    // Prunes old files, names the first file and starts the writer thread.
    explicit UserSpaceLogger(const LogOptions& options);
    // Writes every line still queued, then stops the writer thread.
    ~UserSpaceLogger();

    UserSpaceLogger(const UserSpaceLogger&) = delete;
    UserSpaceLogger& operator=(const UserSpaceLogger&) = delete;

    // Queues one line; any thread.
    void write(const QString& line);
    // Waits until every queued line is in the file; false on timeout.
    bool waitUntilWritten(std::chrono::milliseconds timeout);
    bool runsOnWriterThread() const;

private:
    void run();
    void writeInternal(const QString& line);
    int fileLimit() const;
    bool shouldRoll(const QString& line) const;
    void openFile();
    void rollFile();

    const LogOptions options;
    const LogFileFamily files;
    QDateTime openedAt;  // writer thread only, once it runs: names the current file
    QFile file;          // writer thread only, once it runs
    QString fileName;    // writer thread only, once it runs: the current file's, once made
    int fileCount = 0;   // writer thread only: files found at start plus one per roll-over
    int lineCount = 0;   // writer thread only: lines in the current file
    BlockingQueue<QString> queue;
    std::thread writerThread;
};
