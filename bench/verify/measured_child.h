#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace bench {

// What the benchmarks that time a program's work against standard tools
// share: the tools run through bash, the program's work in a child process
// (this program again) that reports its time and peak memory.

double median(std::vector<double> values);

// Wall-clock seconds of a bash command line; fatal when it fails.
double secondsOf(const QString& shellCommand);

// The path in single quotes, for a bash command line.
QString quoted(const QString& path);

struct ChildRun {
    double seconds = 0;
    double peakMegabytes = 0;
};

// Runs this program again with the arguments; fatal unless the child ends
// with 0 after reportChildRun.
ChildRun runChild(const QStringList& arguments);

// Prints what runChild reads: the seconds and the peak resident memory.
void reportChildRun(double seconds);

} // namespace bench
