/*
 * Helpers for end-to-end tests of the zentor tool. They write and read files and the config file,
 * and collect log files, either all of them or only those made after a given point. They also
 * build and parse the line-per-message JSON that a run prints, inspect processes through /proc,
 * wait for files to appear, and snapshot the installation and system-root trees. Paths come from a
 * ZentorRunner, and the effective user id picks the base data directory. The gtest assertions
 * inside a helper only return from that helper, so the calling test goes on running but is marked
 * failed.
 */
#include "e2e_support.h"

#include "other_user.h"
#include "scratch_database.h"
#include "winsim/store_file.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>
#include <unistd.h>

namespace zentor::support {

void writeFile(const QString& path, const QByteArray& content)
{
    // Parent folders are made first, so a write into a fresh nested path succeeds.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives the text "(missing)" instead of empty bytes, so a
    // comparison shows absence apart from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QString emptyInstallationWarning(const QString& folder)
{
    // The folder is wrapped in double quotes and the text ends with a newline, so it can be
    // compared with a whole output line.
    return "Warning: \"" + folder
           + "\" is empty, as an init cut short leaves it: remove it and run init again, or run init with "
             "ZENTOR_RELAX_INSTALLDIR_CHECKS=reuse-empty to take it as it is.\n";
}

OtherUserRun runAsOtherUser(const QStringList& command)
{
    QProcess process;
    const QString id = QString::number(otherUser);
    // setpriv sets both real and effective user and group to otherUser and clears supplementary
    // groups, so the command keeps none of the test's group memberships.
    process.start(QStringLiteral("setpriv"),
                  QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups"} + command);
    // The wait is capped at 60 seconds, and the exit code and output are read even if the wait ran
    // out.
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString applicationDataDirectory(const ZentorRunner& runner)
{
    // Root runs use the system data directory and other runs the data home. Under root, for
    // example, the config ends up at systemDataDirectory() + "/Hemlund/Varo5 Package
    // Manager/zentor.config".
    const QString base = ::geteuid() == 0 ? runner.systemDataDirectory() : runner.dataHome();
    return base + "/Hemlund/Varo5 Package Manager";
}

QByteArray logsOf(const ZentorRunner& runner)
{
    const QDir folder(applicationDataDirectory(runner) + "/logs");
    QByteArray logs;
    // Files are sorted by name, so logs join in file-name order, and other files in the folder are
    // ignored.
    for (const QString& name : folder.entryList({"zentor-*.log"}, QDir::Files, QDir::Name))
        logs += contentOf(folder.filePath(name));
    return logs;
}

LogsFromNowOn::LogsFromNowOn(const ZentorRunner& runner)
    : folder(applicationDataDirectory(runner) + "/logs")
    , earlier(QDir(folder).entryList({"zentor-*.log"}, QDir::Files))
{
}

QString LogsFromNowOn::text() const
{
    QString logs;
    for (const QString& name : QDir(folder).entryList({"zentor-*.log"}, QDir::Files, QDir::Name)) {
        // With earlier {zentor-1.log} and the folder now holding zentor-1.log and zentor-2.log,
        // only zentor-2.log is read.
        if (!earlier.contains(name))
            logs += QString::fromUtf8(contentOf(QDir(folder).filePath(name)));
    }
    return logs;
}

QString configFilePath(const ZentorRunner& runner)
{
    return applicationDataDirectory(runner) + "/zentor.config";
}

void writeConfigFile(const ZentorRunner& runner, const QByteArray& content)
{
    ASSERT_TRUE(QDir().mkpath(applicationDataDirectory(runner)));
    QFile file(configFilePath(runner));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Checks that the whole content went out in the single write.
    ASSERT_EQ(file.write(content), content.size());
}

QVector<QJsonObject> jsonMessages(const QString& standardOutput)
{
    QVector<QJsonObject> messages;
    // Each non-empty line must be one JSON object. A line that is not records a non-fatal failure
    // and still adds an empty object, so the result keeps one entry per line.
    for (const QString& line : standardOutput.split('\n', Qt::SkipEmptyParts)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        messages << document.object();
    }
    return messages;
}

QJsonObject jsonComment(const QString& text, bool warning)
{
    return {{"method", "comment"},
            {"data", QJsonObject{{"comment", text}, {"severity", warning ? "warning" : "comment"}}}};
}

QJsonObject jsonTable(const QString& title, const QVector<QPair<QString, QString>>& rows)
{
    QJsonArray table;
    for (const auto& [key, value] : rows)
        table.append(QJsonObject{{"key", key}, {"value", value}});
    return {{"method", "table"}, {"data", QJsonObject{{"table", table}, {"title", title}}}};
}

QString givenUpWithoutStoredLogin(const QUrl& requested)
{
    const QString server = requested.authority();
    return "Invalid credentials. The server of " + requested.toString()
           + " asks for a login and none is stored: set one with \"set-config RepositoryUrl " + requested.scheme()
           + "://USER:PASSWORD@" + server + "/…\", the repository's URL with the login";
}

QStringList jsonWarnings(const RunResult& result)
{
    QStringList texts;
    for (const QJsonObject& message : jsonMessages(result.standardOutput)) {
        const QJsonObject data = message["data"].toObject();
        // A message counts only when both its method is "comment" and its severity is "warning".
        if (message["method"] == "comment" && data["severity"] == "warning")
            texts << data["comment"].toString();
    }
    return texts;
}

QStringList jsonInstallFailures(const RunResult& result)
{
    QStringList failures;
    for (const QJsonObject& message : jsonMessages(result.standardOutput)) {
        const QString first = message["data"].toObject()["first"].toString();
        // Messages of other methods have no "first" and read as an empty string, so they never
        // match the prefix.
        if (message["method"] == "comment-pair" && first.startsWith("Failed to install: "))
            failures << first;
    }
    return failures;
}

QString jsonProgress(const RunResult& result)
{
    QStringList percents;
    for (const QJsonObject& message : jsonMessages(result.standardOutput)) {
        // Progress values of 10, 50 and 100 give "10 50 100", and a missing "percents" reads as 0.
        if (message["method"] == "progress")
            percents << QString::number(message["data"].toObject()["percents"].toInt());
    }
    return percents.join(' ');
}

namespace {

// The process's state letter ('R', 'S', 'T', 'Z', ...); 0 when it cannot be read.
char processState(qint64 processId)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The state follows the command's name in parentheses.
    const QByteArray line = status.readAll();
    // The last ") " is used because the command name inside the parentheses may itself contain ")
    // ".
    const QByteArray state = line.mid(line.lastIndexOf(") ") + 2, 1);
    return state.isEmpty() ? 0 : state.front();
}

} // namespace

bool isStopped(qint64 processId)
{
    return processState(processId) == 'T';
}

QList<qint64> runningWithVariable(const QByteArray& variable)
{
    QList<qint64> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        // Entries of /proc that are not process ids, such as "self"-like names, fail this parse
        // and are skipped below.
        const qint64 processId = name.toLongLong(&isNumber);
        QFile environment(QStringLiteral("/proc/%1/environ").arg(name));
        if (!isNumber || !environment.open(QIODevice::ReadOnly))
            continue;
        const char state = processState(processId);
        // Zombie, dead and vanished processes are left out. The variable must equal a whole
        // NUL-separated NAME=VALUE entry, not just a part of one.
        if (state != 0 && state != 'Z' && state != 'X' && environment.readAll().split('\0').contains(variable))
            found.append(processId);
    }
    return found;
}

bool waitForFile(const QString& path)
{
    // The parent directory is watched because the file may not exist yet.
    QFileSystemWatcher watcher({QFileInfo(path).absolutePath()});
    QEventLoop loop;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        if (QFileInfo::exists(path))
            loop.quit();
    });
    // The 60-second timeout ends the wait even if the file never appears.
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    // This check comes after the connection, so a file made before the loop starts is not missed
    // while waiting for a change that already happened.
    if (!QFileInfo::exists(path))
        loop.exec();
    return QFileInfo::exists(path);
}

QStringList scheduledTasks(const ZentorRunner& runner)
{
    QStringList texts;
    const QDir folder(runner.systemRoot() + "/tasks");
    // Unreadable task files are skipped without notice.
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

QString plainTable(const QString& title, const QVector<QPair<QString, QString>>& rows)
{
    // Title "Info" with the row ("a", "1") gives "Info:\n    a: 1\n\n".
    QString text = title + ":\n";
    for (const auto& [key, value] : rows)
        text += "    " + key + ": " + value + "\n";
    return text + "\n";
}

Snapshot installationSnapshot(const ZentorRunner& runner, const QString& installDir)
{
    // A run makes it and leaves it; what it holds counts, but for the lock
    // file that runs leave in it, as in the installation directory, where a
    // self-upgrade's check leaves its guard's lock file too.
    const QString defaultTempDir = "tmp";
    const QString registry = "zentor.registry";
    const QString lock = "zentor.lock";
    Snapshot snapshot;
    // The "-journal", "-wal" and "-shm" names are SQLite's side files next to the registry
    // database.
    snapshot
        .addTree("install", installDir,
                 {registry, registry + "-journal", registry + "-wal", registry + "-shm", registry + ".readable",
                  lock, "zentor.guard.lock", defaultTempDir + "/" + lock},
                 {defaultTempDir})
        .addDatabase("registry", installDir + "/" + registry, {"pkg_operation_history", "sqlite_sequence"});
    return addSystemRoot(snapshot, runner);
}

Snapshot& addSystemRoot(Snapshot& snapshot, const ZentorRunner& runner)
{
    // The stores' lock files stay once made, as the installation's does.
    QStringList ignored{"stand-in"};
    // Each store folder gets its own lock file name from winsim::storeLockName().
    for (const QString store : {"registry", "services", "drivers", "events"})
        ignored.append(store + "/" + winsim::storeLockName());
    return snapshot.addTree("system", runner.systemRoot(), ignored, {"events"});
}

void storeOfferedVersionAs(const QString& installDir, const QString& name, const QString& version,
                           const QString& stored)
{
    // Only rows of type 'repository' with this exact name and version change, and their version
    // becomes stored.
    testing::ScratchDatabase::attach(installDir + "/zentor.registry")
        .exec(QStringLiteral("UPDATE packages SET version = '%1' WHERE type = 'repository' AND name = '%2' "
                             "AND version = '%3'")
                  .arg(stored, name, version));
}

QString refusedOfferWarning(const QString& name, const QString& version)
{
    return "The offered version " + version + " of " + name + " cannot be installed: the package check takes only "
           "three numbers and at most a \"-\" with digits, lower-case letters and dots (as 1.0.0 or 1.0.0-rc.1).";
}

} // namespace zentor::support
