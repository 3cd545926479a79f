#pragma once

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QString>
#include <QTextStream>

#include <memory>
#include <mutex>

namespace zentor::io {

// A copy of every JSON document exchanged with the front end, for debugging a
// front end. The file is readable by its owner only; password answers are
// masked before they get here, as are the texts of replies that answer no
// question asked.
class JsonDumpLog {
public:
    // Creates "<baseDirectory>/logs/json-<time>.log". Without the folder, or
    // when the file cannot be made (a file or link of that name stands
    // there), nothing is dumped and nothing reported.
    JsonDumpLog(const QString& baseDirectory, const QDateTime& startTime);
    ~JsonDumpLog();

    bool isOpen() const { return stream != nullptr; }
    QString fileName() const { return path; }

    // Thread-safe; each entry is written and flushed whole.
    void dump(const QJsonDocument& document, bool received);

    static QString filePath(const QString& baseDirectory, const QDateTime& startTime);

private:
    std::mutex mutex;
    QString path;
    QFile file;
    std::unique_ptr<QTextStream> stream; // guarded by mutex
};

} // namespace zentor::io
