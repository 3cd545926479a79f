#pragma once

#include <QProcess>
#include <QString>

namespace zentor::test {

// A process of its own that holds a file open until it goes, as a running
// program holds the files of its package.
class FileHolder {
public:
    // Returns once the process holds the file (or could not start).
    explicit FileHolder(const QString& path);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Whether the process holds the file and still runs.
    bool isHolding() const;
    // Ends the process.
    void release();

private:
    QProcess process;
    bool held = false;
};

} // namespace zentor::test
