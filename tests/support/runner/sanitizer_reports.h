#pragma once

#include <QDateTime>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

namespace zentor::support {

// In a sanitizer build the processes that a test starts write their sanitizer
// reports into the build's report folder ("sanitizer-reports"), one file per
// process named after the running test and the process id, instead of onto a
// standard error that the test may never show. A report that appears during a
// run fails the test with the file's path and text. In other builds nothing
// of this happens.
class SanitizerReports {
public:
    // Notes the reports of the running test that exist already.
    SanitizerReports();

    // The environment with the sanitizers' options pointed at the folder.
    static QProcessEnvironment directed(QProcessEnvironment environment);

    // Fails the running test for each report written since construction.
    void check() const;

private:
    QMap<QString, QDateTime> existing;
};

} // namespace zentor::support
