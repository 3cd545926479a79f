#pragma once

#include <QProcess>
#include <QString>

namespace zentor::test {

// A process of its own that holds a file open until it goes, as a running
// program holds the files of its package.
//
// Its command line is what a restart after "terminate" starts again: that
// run ends at once (its input is not the test's), and when the file is gone
// by then it first leaves the file restartMark, when one is given. So no
// holder outlives the test.
class FileHolder {
public:
    // Returns once the process holds the file (or could not start). The
    // shell may be a copy of /bin/sh elsewhere: the process is known by that
    // copy's file name.
    explicit FileHolder(const QString& path, const QString& restartMark = {},
                        const QString& shell = QStringLiteral("/bin/sh"));
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Whether the process holds the file and still runs.
    bool isHolding() const;
    qint64 processId() const;
    // Waits for the process to end by itself (or by a signal someone else
    // sent), up to a minute; whether it did.
    bool waitForEnd();
    // Ends the process.
    void release();

private:
    // Mutable: whether it still runs is asked of the system.
    mutable QProcess process;
    bool held = false;
};

} // namespace zentor::test
