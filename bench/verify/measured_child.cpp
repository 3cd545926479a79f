/*
 * Supports benchmarks that compare a program's work with shell tools. secondsOf times a bash
 * command whose output passes through. runChild starts this same executable again, and its child
 * half calls reportChildRun to print the seconds and peak memory as one line that runChild parses.
 */
#include "measured_child.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace bench {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Sorts a copy. For an even count this takes the upper of the two middle values, e.g. 4 of
    // {1,2,4,9}.
    return values[values.size() / 2];
}

double secondsOf(const QString& shellCommand)
{
    QElapsedTimer timer;
    timer.start();
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), shellCommand});
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        qFatal("failed: %s", qPrintable(shellCommand));
    return double(timer.nsecsElapsed()) / 1e9;
}

QString quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

ChildRun runChild(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("the measured child failed: %s", qPrintable(arguments.join(QLatin1Char(' '))));
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    // ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB. Missing fields read as 0.
    return ChildRun{fields.value(0).toDouble(), fields.value(1).toDouble() / 1024.0};
}

void reportChildRun(double seconds)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
}

} // namespace bench
