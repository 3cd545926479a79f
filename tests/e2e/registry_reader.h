#pragma once

#include "runner/zentor_runner.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace zentor::support {

// Another local user reading root's registry with sqlite3, as anyone may: a
// process of the other user that keeps its read transaction open for as
// long as the test wants. Only a process running as root can start it.
class RegistryReader {
public:
    explicit RegistryReader(const QString& registryPath);
    ~RegistryReader();
    RegistryReader(const RegistryReader&) = delete;
    RegistryReader& operator=(const RegistryReader&) = delete;

    // Begins a transaction and reads in it, so that the registry is held
    // from then on, until release: the number of packages it read, or
    // nothing when it could not read.
    std::optional<int> hold();
    // Ends the transaction.
    void release();
    // What the statements print, one line per row; nothing when one of them
    // failed (its error is on the reader's standard error).
    std::optional<QString> query(const QString& statements);
    // What the reader printed on its standard error so far.
    QString errors();

private:
    QProcess process;
    QByteArray errorOutput;
    int queries = 0;
};

// Runs the program as the other user, with a home and data directory of
// that user's own; the runner's environment otherwise.
class OtherUserRuns {
public:
    explicit OtherUserRuns(const ZentorRunner& runner);

    RunResult run(const QStringList& arguments) const;

private:
    const ZentorRunner& runner;
    QTemporaryDir home;
};

// Lets the other user reach the folder as it reaches /opt: the folders on
// the way to it that lack search rights for all get them.
void openToOtherUsers(const QString& folder);

} // namespace zentor::support
