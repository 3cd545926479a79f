#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What the package benchmarks share: shell baselines timed in the same run,
// and the measured work done once in a child process of the benchmark, so
// that its peak memory is its own.
namespace bench {

double median(std::vector<double> values);

// A path in single quotes, for a shell command.
QString quoted(const QString& path);

// Wall-clock seconds of a bash command; fatal when it fails.
double secondsOf(const QString& shellCommand);

struct ChildRun {
    double seconds = 0;
    double peakMegabytes = 0;
};

// Runs this benchmark again with the arguments, as the child that does the
// measured work; fatal when the child fails.
ChildRun runChild(const QStringList& arguments);

// In the child: prints the seconds of the work and the process's peak
// resident memory for runChild.
void reportChildRun(double seconds);

} // namespace bench
