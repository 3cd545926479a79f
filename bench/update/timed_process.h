#pragma once

#include "runner/zentor_runner.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::bench {

// What one finished run of a program cost.
struct MeasuredRun {
    double seconds = 0;
    // The peak resident set size of the process itself, children not included,
    // sampled while it runs.
    double peakMegabytes = 0;
    // The exit status of a process that ended by itself.
    int exitCode = 0;
};

// Runs a program to its end with its output thrown away; the wall-clock
// seconds, or nothing when it could not run or ended with a failure.
std::optional<double> timeProgram(const QString& program, const QStringList& arguments);

// The same for the zentor binary in the runner's isolated environment.
std::optional<double> timeZentor(const support::ZentorRunner& runner, const QStringList& arguments);

// timeZentor with the peak memory of the zentor process too.
std::optional<MeasuredRun> measureZentor(const support::ZentorRunner& runner, const QStringList& arguments);

// A run of a program with its standard input read from a file (empty: none)
// and its output thrown away, whatever its exit status; nothing when it could
// not run or did not end by itself.
std::optional<MeasuredRun> measureProgram(const QString& program, const QStringList& arguments,
                                          const QString& standardInputFile = {});

// The same for a zentor binary (by default the one just built) in the
// runner's isolated environment.
std::optional<MeasuredRun> measureZentorRun(const support::ZentorRunner& runner, const QStringList& arguments,
                                            const QString& program = support::ZentorRunner::programPath());

// The median of the measurements; nothing when one of them failed.
std::optional<double> median(const QList<std::optional<double>>& measurements);

} // namespace zentor::bench
