/*
 * Test fixtures for end-to-end runs of the package manager. The PackageCommands constructor points
 * an installation at a local repository, and SetUp skips the test when the repository's
 * development key is empty. Commands go through zentor() or start(), which put "--format" before
 * the arguments. publish() runs update afterwards so that the registry lists new packages.
 * Packages built by withTool() meet the test in the "meeting" folder: the test waits for "started"
 * and then writes "release". installed(), lastRun(), snapshot() and everything() read the
 * resulting state back so tests can compare it.
 */
#include "package_commands.h"

#include "registry/package_registry.h"
#include "types/package_enums.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace zentor::support {

// Lets gtest print Stop parameters by name instead of as raw bytes.
void PrintTo(Stop stop, std::ostream* out)
{
    *out << (stop == Stop::Interrupt ? "Interrupt" : "AbortRequest");
}

QString formatFor(Stop stop)
{
    // Any value other than Interrupt gives "json".
    return stop == Stop::Interrupt ? "plain" : "json";
}

void stopRun(InteractiveRun& run, Stop stop)
{
    if (stop == Stop::Interrupt)
        run.interrupt();
    else
        run.requestAbort();
}

QStringList differencesBesideIds(const Snapshot& before, const Snapshot& after)
{
    static const QRegularExpression idColumn(QStringLiteral("\\b(\\w*id)=\\d+"));
    const auto withoutIds = [](QStringList lines) {
        for (QString& line : lines)
            line.replace(idColumn, QStringLiteral("\\1=#"));
        // Sorting makes the comparison ignore row order as well as id values.
        lines.sort();
        return lines;
    };
    // Masked ids are used only to decide; when something else differs, the unmasked differences
    // are returned, ids included.
    if (withoutIds(before.lines()) == withoutIds(after.lines()))
        return {};
    return differences(before, after);
}

PackageCommands::PackageCommands()
{
    // Runs before SetUp, so the installation is set up even for tests that SetUp then skips.
    installation.initWithRepositories({repository.url()});
}

void PackageCommands::SetUp()
{
    if (PackageRepository::developmentKey().isEmpty())
        GTEST_SKIP() << "a release key is embedded";
}

RunOptions stoppingAt(const QString& place)
{
    return {.environment = {{"ZENTOR_TEST_STOP_AT", place}}};
}

void StoppablePackageCommands::SetUp()
{
#ifndef ZENTOR_STOP_POINTS
    // GTEST_SKIP returns from SetUp, so the base SetUp is never reached in such builds.
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    PackageCommands::SetUp();
}

void PackageCommands::publish(const PublishedPackage& package)
{
    repository.publish(package);
    // A failed ASSERT here returns from publish only: the calling test is marked failed but keeps
    // running.
    const RunResult update = installation.run({"update"});
    ASSERT_EQ(update.exitCode, 0) << update.standardOutput.toStdString() << update.standardError.toStdString();
}

PublishedPackage PackageCommands::withTool(PublishedPackage package) const
{
    // The "<version>.txt" file lets each version leave its own file, for example "tool/1.0.0.txt".
    // The script is added as a payload data file with mode 0755 so that an action can execute it.
    const QString tool = "InstallDirectory/" + package.name + "/tool.sh";
    package.files.insert("InstallDirectory/" + package.name + "/" + package.version + ".txt", package.name.toUtf8());
    package.editPayload = [tool](test::PayloadBuilder& payload) {
        payload
            .dataFile(tool, "#!/bin/sh\n"
                            "[ \"$1\" = block ] || exit 0\n"
                            "touch \"$2/started\"\n"
                            "while [ ! -e \"$2/release\" ]; do sleep 0.05; done\n")
            .mode(0755);
    };
    return package;
}

QByteArray PackageCommands::blockingInstallActions(const QString& name) const
{
    // %1 takes the package name and %2 the meeting folder. "undo" fails the script's first test,
    // so uninstalling exits at once.
    return QStringLiteral(R"([{"action": "run-executable", "path": "InstallDirectory/%1/tool.sh",
                              "install-args": ["block", "%2"], "uninstall-args": ["undo"]}])")
        .arg(name, toolFolder())
        .toUtf8();
}

void PackageCommands::releaseTool() const
{
    // Opening for write creates the empty file the script polls for; the file closes when it goes
    // out of scope.
    QFile release(meeting.filePath("release"));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
}

bool PackageCommands::waitForLog(const QString& text) const
{
    const QDir logs(applicationDataDirectory(runner) + "/logs");
    return QTest::qWaitFor(
        [&] {
            // The folder is listed again on every poll, so log files created after the wait began
            // are found. The wait gives up after 60 s and returns false.
            for (const QString& name : logs.entryList({"zentor-*.log"}, QDir::Files)) {
                QFile log(logs.filePath(name));
                if (log.open(QIODevice::ReadOnly) && log.readAll().contains(text.toUtf8()))
                    return true;
            }
            return false;
        },
        60'000);
}

RunResult PackageCommands::zentor(const QStringList& arguments, const QString& format,
                                  const RunOptions& options) const
{
    return installation.run(QStringList{"--format", format} + arguments, options);
}

std::unique_ptr<InteractiveRun> PackageCommands::start(const QStringList& arguments, const QString& format) const
{
    return runner.start(installation.at(QStringList{"--format", format} + arguments));
}

std::optional<QJsonObject> PackageCommands::lockedFilesQuestion(InteractiveRun& run)
{
    // A prefix match, so both variants of the question are accepted.
    return run.waitForMessage([](const QJsonObject& message) {
        return message["method"] == "input"
            && message["data"].toObject()["type"].toString().startsWith("locked-files-workaround");
    });
}

QStringList PackageCommands::installed() const
{
    // Reads the registry file directly, not through the program. If it cannot be opened, the
    // EXPECT records a failure and an empty list is returned.
    auto registry = registry::PackageRegistry::open(installation.installDir() + "/zentor.registry");
    EXPECT_TRUE(registry);
    QStringList packages;
    if (!registry)
        return packages;
    for (const int id : registry->allPackageIds()) {
        // Ids whose package fails to load are skipped silently.
        if (const auto package = registry->loadInstalledPackage(id))
            packages << package->properties.name + " " + package->properties.version + " "
                            + types::installEventSourceToString(package->installedReason);
    }
    packages.sort();
    return packages;
}

QMap<QString, QString> PackageCommands::lastRun() const
{
    QMap<QString, QString> rows;
    const RunResult history = zentor({"history", "--last"});
    EXPECT_EQ(history.exitCode, 0) << history.standardOutput.toStdString();
    // Every message writes into the same map, so later messages win for duplicate keys and for
    // "title".
    for (const QJsonObject& message : jsonMessages(history.standardOutput)) {
        const QJsonObject data = message["data"].toObject();
        rows.insert("title", data["title"].toString());
        for (const QJsonValue row : data["table"].toArray())
            rows.insert(row["key"].toString(), row["value"].toString());
    }
    return rows;
}

Snapshot PackageCommands::snapshot() const
{
    return installationSnapshot(runner, installation.installDir());
}

QStringList PackageCommands::everything() const
{
    Snapshot all = snapshot();
    all.addTree("around", QFileInfo(installation.installDir()).path(), {"install"});
    all.addTree("runner", QFileInfo(runner.homeDirectory()).path());
    // The negative lookahead drops only lines that start with "runner/" and contain "/logs/"
    // further on.
    return all.lines().filter(QRegularExpression("^(?!runner/.*/logs/)"));
}

QString PackageCommands::installPath(const QString& relative) const
{
    return installation.installDir() + "/" + relative;
}

QStringList PackageCommands::temporaryEntries() const
{
    return entriesBelow(installPath("tmp"));
}

QStringList entriesBelow(const QString& folder)
{
    const QDir temporary(folder);
    QStringList entries;
    QDirIterator it(temporary.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << temporary.relativeFilePath(it.next());
    // Only an entry named exactly "zentor.lock" at the top is dropped; one in a subfolder would
    // read "sub/zentor.lock".
    entries.removeOne("zentor.lock");
    entries.sort();
    return entries;
}

void LibInstalled::SetUp()
{
    PackageCommands::SetUp();
    // Stops here if the base skipped, so nothing is published into an installation no test will
    // use.
    if (IsSkipped())
        return;
    publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib 1"}}});
    ASSERT_EQ(zentor({"install", "lib"}).exitCode, 0);
}

} // namespace zentor::support
