/*
 * Runs the executable named by FRONTEND_DRIVER on pipes, so that a test can read its stdout line
 * by line, write replies to its stdin and gather its stderr. Every wait shares one 20-second
 * timeout, and timeouts are reported as non-fatal gtest failures.
 */
#include "driver_process.h"

#include <gtest/gtest.h>

namespace {

constexpr int timeoutMs = 20000;

} // namespace

DriverProcess::DriverProcess(const QStringList& arguments)
{
    process.start(QStringLiteral(FRONTEND_DRIVER), arguments);
    EXPECT_TRUE(process.waitForStarted(timeoutMs)) << "driver did not start";
}

DriverProcess::~DriverProcess()
{
    // Only a driver still running is killed, so one that a test never finished does not outlive
    // the test.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(timeoutMs);
    }
}

QString DriverProcess::readLine()
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(timeoutMs)) {
            ADD_FAILURE() << "no line on stdout; stderr: " << errors().toStdString();
            return {};
        }
    }
    QByteArray line = process.readLine();
    // Removes the trailing newline that canReadLine guaranteed was there.
    line.chop(1);
    return QString::fromUtf8(line);
}

void DriverProcess::write(const QByteArray& bytes)
{
    process.write(bytes);
    process.waitForBytesWritten(timeoutMs);
}

void DriverProcess::closeInput()
{
    process.closeWriteChannel();
}

bool DriverProcess::finish()
{
    // Closing stdin first lets a driver that is waiting for input see end of file and end by
    // itself.
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(timeoutMs);
    EXPECT_TRUE(ended) << "driver did not end; stderr: " << errors().toStdString();
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray DriverProcess::remainingOutput()
{
    return process.readAllStandardOutput();
}

QString DriverProcess::errors()
{
    // Each read drains stderr, so the text is accumulated to keep all of it.
    errorOutput += process.readAllStandardError();
    return QString::fromUtf8(errorOutput);
}
