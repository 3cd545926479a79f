#include "download_fixture.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace zentor::test {
namespace {

QMutex logMutex;
QStringList* capturedLog = nullptr; // guarded by logMutex
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker lock(&logMutex);
    if (capturedLog)
        capturedLog->append(QStringLiteral("%1: %2").arg(QString::fromUtf8(context.category), message));
}

} // namespace

QByteArray patternBytes(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int index = 0; index < size; ++index)
        bytes[index] = static_cast<char>(seed + (index * 7 + index / 251) % 23);
    return bytes;
}

std::optional<FinishedDownload> waitForFinished(QSignalSpy& spy)
{
    if (spy.isEmpty() && !spy.wait(eventTimeoutMs))
        return std::nullopt;
    const QList<QVariant> arguments = spy.takeFirst();
    return FinishedDownload{arguments.at(0).value<repocomm::DownloadId>(),
                            arguments.at(1).value<std::optional<repocomm::Error>>()};
}

DestinationFile::DestinationFile()
    : destination(std::make_unique<QFile>(directory.filePath(QStringLiteral("download.bin"))))
{
    destination->open(QIODevice::WriteOnly);
}

QByteArray DestinationFile::contents() const
{
    QFile reader(destination->fileName());
    reader.open(QIODevice::ReadOnly);
    return reader.readAll();
}

LogCapture::LogCapture()
{
    QMutexLocker lock(&logMutex);
    capturedLog = new QStringList;
    previousHandler = qInstallMessageHandler(captureMessage);
    QLoggingCategory::setFilterRules(QStringLiteral("zentor.*.debug=true\nzel.*.debug=true"));
}

LogCapture::~LogCapture()
{
    QLoggingCategory::setFilterRules(QString());
    QMutexLocker lock(&logMutex);
    qInstallMessageHandler(previousHandler);
    delete capturedLog;
    capturedLog = nullptr;
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&logMutex);
    return *capturedLog;
}

bool LogCapture::contains(const QString& text) const
{
    const QStringList lines = messages();
    return std::any_of(lines.cbegin(), lines.cend(), [&text](const QString& line) { return line.contains(text); });
}

void expectNothingSentAgain(LoopbackServer& server, const LogCapture& log)
{
    // How long to listen for a request that must not come.
    constexpr int quietPeriodMs = 300;
    QSignalSpy requestSpy(&server, &LoopbackServer::requestReceived);
    EXPECT_FALSE(requestSpy.wait(quietPeriodMs));
    EXPECT_EQ(server.requestCount("/file"), 1);
    for (const HttpRequest& request : server.requests())
        EXPECT_TRUE(request.header("Authorization").isEmpty()) << request.header("Authorization").toStdString();
    EXPECT_FALSE(log.contains("Internal problem"));
}

} // namespace zentor::test
