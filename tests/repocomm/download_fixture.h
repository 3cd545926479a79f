#pragma once

#include "repocomm/download_id.h"
#include "repocomm/error.h"

#include <QByteArray>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zentor::repocomm {

inline void PrintTo(const Error& error, std::ostream* out)
{
    *out << "{" << static_cast<int>(error.code) << ", \"" << error.message.toStdString() << "\"}";
}

} // namespace zentor::repocomm

namespace zentor::test {

// Bytes that differ from offset to offset, so a misplaced chunk shows.
QByteArray patternBytes(int size, char seed = 'a');

// How long a test waits for an event that must come.
constexpr int eventTimeoutMs = 15000;

struct FinishedDownload {
    repocomm::DownloadId id;
    std::optional<repocomm::Error> error;
};

// Waits for the next finished(id, error) recorded by the spy.
std::optional<FinishedDownload> waitForFinished(QSignalSpy& spy);

// A file in a fresh temporary directory, opened for writing.
class DestinationFile {
public:
    DestinationFile();
    QFile& file() { return *destination; }
    QByteArray contents() const;

private:
    QTemporaryDir directory;
    std::unique_ptr<QFile> destination;
};

// Collects every message logged while it exists, with the debug messages of
// the program's categories switched on.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const;
    bool contains(const QString& text) const;
};

class LoopbackServer;

// The request that a server answered with a challenge for "/file" stays the
// only one: nothing is sent again once the credentials are given up, and the
// network layer is not made to fail the same reply twice.
void expectNothingSentAgain(LoopbackServer& server, const LogCapture& log);

} // namespace zentor::test
