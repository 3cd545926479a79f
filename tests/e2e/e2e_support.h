#pragma once

#include "runner/zentor_runner.h"
#include "snapshot.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// What several end-to-end suites need around a run of the program.
namespace zentor::support {

// Writes the file, making its folders first; a file that cannot be written
// fails the test.
void writeFile(const QString& path, const QByteArray& content);
// What the file holds; "(missing)" when it cannot be read.
QByteArray contentOf(const QString& path);

// The warning line that a command which needs the registry adds for an
// installation directory that is empty, as an init cut short leaves it.
QString emptyInstallationWarning(const QString& folder);

// A command of the other local user (uid 65534), run to its end; only a
// process running as root can run it.
struct OtherUserRun {
    int exitCode = -1;
    QString output;
    QString errors;
};
OtherUserRun runAsOtherUser(const QStringList& command);

// Where a run keeps its configuration file and logs: the machine-wide data
// directory for root (as CI runs), the user's otherwise.
QString applicationDataDirectory(const ZentorRunner& runner);

// Every log file of the runs there, one after the other.
QByteArray logsOf(const ZentorRunner& runner);

// What the runs log from the making of the object on: every run writes log
// files of its own, and these are the ones that were not there then.
class LogsFromNowOn {
public:
    explicit LogsFromNowOn(const ZentorRunner& runner);
    QString text() const;

private:
    QString folder;
    QStringList earlier;
};

// The configuration file "zentor.config" of the runs, in that directory.
QString configFilePath(const ZentorRunner& runner);

// Writes the configuration file of the runs, making its directory first.
void writeConfigFile(const ZentorRunner& runner, const QByteArray& content);

// One JSON message per line of the JSON front end's output; a line that is
// not a JSON object fails the test.
QVector<QJsonObject> jsonMessages(const QString& standardOutput);

// The JSON front end's message for a comment or a warning.
QJsonObject jsonComment(const QString& text, bool warning = false);

// The JSON front end's message for a table of key/value rows under a title.
QJsonObject jsonTable(const QString& title, const QVector<QPair<QString, QString>>& rows);

// The JSON front end's warnings of a run, in order.
QStringList jsonWarnings(const RunResult& result);

// The failure of a request to a server that asked for a login, given up
// where no login is stored ("Invalid credentials. The server of <url> asks
// for a login and none is stored: ..."), without the full stop that the
// front ends add.
QString givenUpWithoutStoredLogin(const QUrl& requested);

// The JSON front end's "Failed to install: …" of each package of a run, in order.
QStringList jsonInstallFailures(const RunResult& result);

// The percentages of the JSON front end's progress messages, separated by blanks.
QString jsonProgress(const RunResult& result);

// Whether the process has stopped itself (a pause place of the program).
bool isStopped(qint64 processId);

// The processes that still run (an ended one waiting to be reaped does not)
// with the variable ("NAME=value") in their environment: a program started
// with it, and what that started, however far down.
QList<qint64> runningWithVariable(const QByteArray& variable);

// Waits, in the event loop, until the file exists (a minute at the most).
bool waitForFile(const QString& path);

// The records of the tasks registered with the simulated Task Scheduler
// (the system root's "tasks" folder), one text each.
QStringList scheduledTasks(const ZentorRunner& runner);

// A table as the plain text front end prints it.
QString plainTable(const QString& title, const QVector<QPair<QString, QString>>& rows);

// The runner's system root (services, registry values, drivers, tasks, ...)
// as the tree "system", without what a run leaves whatever it did: the
// stand-in tools' call log, and the named events' folder and lock file (not
// the events it holds, which go with their creators).
Snapshot& addSystemRoot(Snapshot& snapshot, const ZentorRunner& runner);

// What an installation holds, to compare before and after a run: the tree of
// the installation directory (its temporary directory included), the
// registry's rows and the system root as addSystemRoot records it. Left out
// besides is what every run changes: the history table, the registry file
// itself, the lock files and the folder of the default temporary directory
// (not the rest of what it holds); and the package files that runs refused,
// which a refused run records as it records its history row.
Snapshot installationSnapshot(const ZentorRunner& runner, const QString& installDir);

// Stores the offered entry of the name and version in the installation's
// registry under another version, as an earlier version's update may have
// stored it: one that the package check refuses, say.
void storeOfferedVersionAs(const QString& installDir, const QString& name, const QString& version,
                           const QString& stored);

// The warning of a command that passes over an offered version because the
// package check refuses it.
QString refusedOfferWarning(const QString& name, const QString& version);

} // namespace zentor::support
