#include "op/journal_recovery.h"

#include "action_recorder.h"
#include "case_name.h"
#include "fake_input_output.h"
#include "op/history_record.h"
#include "platform/symbolic_link.h"
#include "qt_printers.h"
#include "registry_fill.h"
#include "registry_test.h"
#include "scoped_environment.h"
#include "step/change_record.h"
#include "step/installation_journal.h"
#include "winsim/task_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace zentor::op {
namespace {

using step::ChangeRecord;

class JournalRecoveryTest : public zentor::testing::RegistryTest {
protected:
    QString path(const QString& relative) const { return QDir(work.path()).absoluteFilePath(relative); }

    void write(const QString& relative, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // As a step does it: the move written to the journal, then made.
    void recordAndMove(const QString& package, const QString& from, const QString& to, const QString& file)
    {
        ASSERT_TRUE(journal.record(package, {.moves = {{path(from), path(to), {file}}}}));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(to + "/" + file)).absolutePath()));
        ASSERT_TRUE(QFile::rename(path(from + "/" + file), path(to + "/" + file)));
    }

    QByteArray read(const QString& relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    int addRun(bool ended) const
    {
        HistoryRecord record{.operation = "upgrade", .started = currentTimestamp(), .success = 0};
        if (ended)
            record.ended = currentTimestamp();
        return registry.pkgOperationHistoryTable().insert({record}, {}, &HistoryRecord::recordId).at(0);
    }

    HistoryRecord run(int id) const
    {
        return registry.pkgOperationHistoryTable()
            .select(dovrel4::repo::GenericSpecification{{historyRecordIdColumn, id}})
            .at(0);
    }

    // An upgrade of app cut short while the new version's files moved in:
    // the old one's files wait in staging, one new file is in place.
    void upgradeCutShort()
    {
        write("install/app/old.txt", "old");
        write("install/app/both.txt", "old both");
        ASSERT_TRUE(journal.record("app", {.moves = {{path("install"), path("staging"), {"app/old.txt", "app/both.txt"}}}}));
        ASSERT_TRUE(QDir().mkpath(path("staging/app")));
        for (const char* file : {"app/old.txt", "app/both.txt"})
            ASSERT_TRUE(QFile::rename(path("install/") + file, path("staging/") + file));
        write("unpacked/app/new.txt", "new");
        write("unpacked/app/both.txt", "new both");
        ASSERT_TRUE(journal.record("app", {.moves = {{path("unpacked"), path("install"), {"app/both.txt", "app/new.txt"}}}}));
        ASSERT_TRUE(QFile::rename(path("unpacked/app/both.txt"), path("install/app/both.txt")));
    }

    // An installed package whose install action runs its program "<name>/log.sh" with
    // the argument: the program writes the argument and what the file
    // "lib/x.txt" holds as a line of "actions.log", and fails when the
    // argument is "fail".
    void installWithAction(const QString& name, const QString& argument)
    {
        write(name + "/log.sh", "#!/bin/sh\n"
                                "printf '%s %s\\n' \"$1\" \"$(cat \"$(dirname \"$0\")/../lib/x.txt\" 2>/dev/null)\" "
                                ">> \"$(dirname \"$0\")/../actions.log\"\n"
                                "[ \"$1\" != fail ]\n");
        QFile(path(name + "/log.sh")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        testing::ActionRecorder recorder(registry);
        const int id = recorder.installPackage(name);
        registry::RunExecutableActionRow program;
        program.path = "InstallDirectory/" + name + "/log.sh";
        program.install_args = QString(R"(["%1"])").arg(argument);
        program.uninstall_args = "[]";
        program.success_exit_codes = "[0]";
        program.check_args = "[]";
        recorder.record(id, program);
    }

    // The package's commit, as the install step makes it when the run's
    // install actions follow.
    void committedWithActionsLeft(const QString& name)
    {
        ASSERT_TRUE(journal.record(name, {}));
        journal.setPendingInstallActions(name, {});
        ASSERT_TRUE(journal.commit(name, [](const dovrel4::util::TransactionGuard&) { return std::expected<void, QString>(); }));
    }

    QStringList actionLog() const
    {
        if (!QFileInfo::exists(path("actions.log")))
            return {};
        return QString::fromUtf8(read("actions.log")).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir work;
    step::InstallationJournal journal{registry, work.path()};
};

TEST_F(JournalRecoveryTest, UndoesAnUpgradeCutShortAndClosesItsRun)
{
    upgradeCutShort();
    const int interrupted = addRun(false);
    const int earlier = addRun(true);

    const Recovery recovery = recoverInterruptedRuns(registry, work.path(), path("tmp"));

    EXPECT_TRUE(recovery.succeeded()) << recovery.failure.toStdString();
    EXPECT_EQ(recovery.undone, QStringList{"app"});
    EXPECT_EQ(recovery.interruptedRuns, 1);
    EXPECT_EQ(read("install/app/old.txt"), "old");
    EXPECT_EQ(read("install/app/both.txt"), "old both");
    EXPECT_FALSE(QFileInfo::exists(path("install/app/new.txt")));
    EXPECT_EQ(read("unpacked/app/both.txt"), "new both");
    EXPECT_EQ(registry.journalEntries().value().size(), 0u);
    const HistoryRecord closed = run(interrupted);
    EXPECT_TRUE(closed.ended);
    EXPECT_EQ(closed.success, 0);
    EXPECT_EQ(closed.error, "Interrupted run undone: app.");
    EXPECT_EQ(run(earlier).error, std::nullopt);

    const Recovery again = recoverInterruptedRuns(registry, work.path(), path("tmp"));
    EXPECT_FALSE(again.foundAnything());
}

TEST_F(JournalRecoveryTest, UndoesNewestFirstAcrossPackages)
{
    write("a/shared.xml", "first");
    ASSERT_TRUE(journal.record("one", {.moves = {{path("a"), path("b"), {"shared.xml"}}}}));
    ASSERT_TRUE(QDir().mkpath(path("b")));
    ASSERT_TRUE(QFile::rename(path("a/shared.xml"), path("b/shared.xml")));
    ASSERT_TRUE(journal.record("two", {.moves = {{path("b"), path("c"), {"shared.xml"}}}}));
    ASSERT_TRUE(QDir().mkpath(path("c")));
    ASSERT_TRUE(QFile::rename(path("b/shared.xml"), path("c/shared.xml")));

    const Recovery recovery = recoverInterruptedRuns(registry, work.path(), path("tmp"));
    EXPECT_EQ(recovery.undone, (QStringList{"two", "one"}));
    EXPECT_EQ(read("a/shared.xml"), "first");
    EXPECT_EQ(recovery.summary(), "Interrupted run undone: two, one.");
}

// What cannot be undone stays in the journal, and so does everything older:
// undoing that around it could put files back in the wrong order.
TEST_F(JournalRecoveryTest, StopsAtWhatItCannotUndoAndKeepsItWithWhatIsOlder)
{
    write("a/one.txt", "1");
    ASSERT_TRUE(journal.record("older", {.moves = {{path("a"), path("b"), {"one.txt"}}}}));
    ASSERT_TRUE(QDir().mkpath(path("b")));
    ASSERT_TRUE(QFile::rename(path("a/one.txt"), path("b/one.txt")));
    write("d/in/two.txt", "2");
    recordAndMove("newer", "d/in", "c", "two.txt");
    // The folder the file would go back to is a file now.
    ASSERT_TRUE(QDir(path("d")).removeRecursively());
    write("d", "in the way");
    addRun(false);

    const Recovery recovery = recoverInterruptedRuns(registry, work.path(), path("tmp"));

    EXPECT_FALSE(recovery.succeeded());
    EXPECT_EQ(recovery.unrecovered, (QStringList{"newer", "older"}));
    EXPECT_EQ(registry.journalEntries().value().size(), 2u);
    EXPECT_EQ(read("b/one.txt"), "1");
    EXPECT_TRUE(recovery.failureMessage().startsWith(
        "Failed to undo an interrupted run of newer, older: cannot move \"" + path("c/two.txt") + "\" back to"))
        << recovery.failureMessage().toStdString();
    EXPECT_TRUE(recovery.failureMessage().endsWith("Fix this, then run the command again."));
}

// An entry of a format this version does not know could need anything.
TEST_F(JournalRecoveryTest, TouchesNothingOfAJournalItCannotRead)
{
    write("a/one.txt", "1");
    ASSERT_TRUE(journal.record("known", {.moves = {{path("b"), path("a"), {"one.txt"}}}}));
    ASSERT_TRUE(registry.addJournalEntry({.format = step::changeRecordFormat + 1, .package_name = "future", .content = "?"}));

    const Recovery recovery = recoverInterruptedRuns(registry, work.path(), path("tmp"));

    EXPECT_FALSE(recovery.succeeded());
    EXPECT_EQ(recovery.failure, QString("the installation journal holds an entry for future that this version of the "
                                        "package manager cannot read (format %1)")
                                    .arg(step::changeRecordFormat + 1));
    EXPECT_EQ(recovery.unrecovered, (QStringList{"known", "future"}));
    EXPECT_EQ(read("a/one.txt"), "1");
    EXPECT_EQ(registry.journalEntries().value().size(), 2u);
}

// A self-upgrade cut short after the new version was registered: the old
// version goes, and so, by a scheduled task, does its folder.
TEST_F(JournalRecoveryTest, FinishesTheRetirementOfAReplacedSelfVersion)
{
    ScopedSystemRoot systemRoot;
    registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage("zentor", "1.0.0"));
    registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage("zentor", "2.0.0"));
    write("zentor-1.0.0/zentor", "old program");
    ASSERT_TRUE(registry.addJournalEntry(
        {.format = step::changeRecordFormat,
         .package_name = "zentor",
         .content = QString::fromUtf8(step::toJournalContent(
             ChangeRecord{.retirement = step::Retirement{"1.0.0", path("zentor-1.0.0")}}))}));

    const Recovery recovery = recoverInterruptedRuns(registry, work.path(), path("tmp"));

    EXPECT_TRUE(recovery.succeeded()) << recovery.failure.toStdString();
    EXPECT_EQ(recovery.summary(), "Interrupted run finished: zentor.");
    const std::vector<int> left = registry.findPackageIds("zentor", registry::PackageFilter::Installed);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(registry.loadPackage(left[0])->version, "2.0.0");
    const QStringList tasks = winsim::task_store::names();
    ASSERT_EQ(tasks.size(), 1);
    const std::optional<winsim::ScheduledTask> task = winsim::task_store::load(tasks.front());
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->arguments.contains(QDir::toNativeSeparators(path("zentor-1.0.0")))) << task->arguments.toStdString();
    EXPECT_EQ(registry.journalEntries().value().size(), 0u);
}

// Install actions that committed packages left run once every half-done
// change is undone, in the order of the commits, whatever their results;
// then their entries go.
TEST_F(JournalRecoveryTest, RunsTheInstallActionsLeftAfterUndoingAndDropsThem)
{
    installWithAction("app", "app");
    installWithAction("tool", "fail");
    committedWithActionsLeft("app");
    committedWithActionsLeft("tool");
    // Installed and then taken away again: nothing of it is left to run.
    committedWithActionsLeft("gone");
    // lib's file, moved aside by a change cut short after the commits.
    write("lib/x.txt", "lib's");
    recordAndMove("lib", "lib", "staging", "x.txt");
    addRun(false);
    const auto io = std::make_shared<test::FakeInputOutput>();

    const Recovery recovery = recoverAndReport(registry, work.path(), path("tmp"), *io);

    EXPECT_TRUE(recovery.succeeded()) << recovery.failure.toStdString();
    EXPECT_EQ(actionLog(), (QStringList{"app lib's", "fail lib's"}));
    EXPECT_EQ(recovery.undone, QStringList{"lib"});
    EXPECT_EQ(recovery.finished, (QStringList{"app", "tool"}));
    EXPECT_EQ(io->calls(), (QVector<test::FakeInputOutput::Call>{
                               {"printWarning", {"Interrupted run undone: lib. Interrupted run finished: app, tool."}},
                               {"printWarning", {"Failed to run install action \"run-executable\" for package \"tool\""}},
                               {"notifyRebootRequired", {}}}));
    EXPECT_EQ(registry.journalEntries().value().size(), 0u);
    EXPECT_FALSE(recoverInterruptedRuns(registry, work.path(), path("tmp")).foundAnything());
    EXPECT_EQ(actionLog().size(), 2);
}

// A change that cannot be undone stops the recovery before any install
// action runs: the files are not yet as the registry has them.
TEST_F(JournalRecoveryTest, RunsNoInstallActionWhileAChangeCannotBeUndone)
{
    installWithAction("app", "app");
    committedWithActionsLeft("app");
    write("d/in/two.txt", "2");
    recordAndMove("newer", "d/in", "c", "two.txt");
    ASSERT_TRUE(QDir(path("d")).removeRecursively());
    write("d", "in the way");

    const Recovery recovery = recoverInterruptedRuns(registry, work.path(), path("tmp"));

    EXPECT_FALSE(recovery.succeeded());
    EXPECT_EQ(recovery.unrecovered, (QStringList{"newer", "app"}));
    EXPECT_EQ(actionLog(), QStringList{});
    EXPECT_EQ(registry.journalEntries().value().size(), 2u);
}

// Entries that no run of this installation writes: each names a place
// outside it, or leads there through a link, or is zentor's own.
struct OutsideCase {
    const char* name;
    // The entry, given the installation's path and the outside folder's.
    std::function<ChangeRecord(const QString& install, const QString& outside)> entry;
    // What it names there.
    std::function<QString(const QString& install, const QString& outside)> named;
};

void PrintTo(const OutsideCase& test, std::ostream* out)
{
    *out << test.name;
}

class JournalRecoveryOutside : public JournalRecoveryTest, public ::testing::WithParamInterface<OutsideCase> {
protected:
    QTemporaryDir outside;
};

// An entry that names a place outside is none that a run of this
// installation wrote: it is told once and forgotten with nothing of it done,
// and what it names stays as it is; the entries of this installation's runs
// are undone as ever.
TEST_P(JournalRecoveryOutside, ForgetsTheEntryTouchingNothingOfItAndUndoesTheRest)
{
    const QString install = work.path();
    const QString elsewhere = outside.path();
    write("app/own.txt", "app's");
    recordAndMove("app", "app", "tmp/uninstalled", "own.txt");
    QFile secret(outside.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("root's");
    secret.close();
    ASSERT_TRUE(secret.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const QFileDevice::Permissions secretPermissions = QFile(outside.filePath("secret.txt")).permissions();
    ASSERT_TRUE(QDir().mkpath(outside.filePath("empty")));
    ASSERT_TRUE(QFile::link(outside.filePath("secret.txt"), outside.filePath("link")));
    ASSERT_TRUE(QFile::link(elsewhere, path("app/escape")));
    ASSERT_TRUE(journal.record("planted", GetParam().entry(install, elsewhere)));
    const int planted = registry.journalEntries().value().back().entry_id;
    const QStringList around = QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

    const Recovery recovery = recoverInterruptedRuns(registry, install, path("tmp"));

    EXPECT_TRUE(recovery.succeeded()) << recovery.failureMessage().toStdString();
    EXPECT_EQ(recovery.forgotten,
              QStringList{QString("The installation journal's entry %1 for planted names \"%2\", which lies outside the "
                                  "installation and its temporary folder: the entry is forgotten, and what it changed "
                                  "stays as it is.")
                              .arg(planted)
                              .arg(GetParam().named(install, elsewhere))});
    EXPECT_EQ(recovery.undone, QStringList{"app"});
    EXPECT_EQ(registry.journalEntries().value().size(), 0u);
    EXPECT_EQ(read("app/own.txt"), "app's");
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), around);
    EXPECT_EQ(QFile(outside.filePath("secret.txt")).permissions(), secretPermissions);
    EXPECT_EQ(read("app/secret.txt"), "(missing)");
    EXPECT_FALSE(QFileInfo(path("app/tool")).isSymLink());
    EXPECT_TRUE(recoverInterruptedRuns(registry, install, path("tmp")).forgotten.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, JournalRecoveryOutside,
    ::testing::Values(
        OutsideCase{.name = "MovesAFileFromOutsideIn",
                    .entry = [](const QString& install,
                                const QString& outside) -> ChangeRecord {
                        return {.moves = {{install + "/app", outside, {"secret.txt"}}}};
                    },
                    .named = [](const QString&, const QString& outside) { return outside + "/secret.txt"; }},
        OutsideCase{.name = "LeadsOutThroughALink",
                    .entry = [](const QString& install,
                                const QString&) -> ChangeRecord {
                        return {.moves = {{install + "/app", install + "/app/escape", {"secret.txt"}}}};
                    },
                    .named = [](const QString& install, const QString&) { return install + "/app/escape/secret.txt"; }},
        OutsideCase{.name = "MovesTheRegistry",
                    .entry = [](const QString& install,
                                const QString&) -> ChangeRecord {
                        return {.moves = {{install, install + "/tmp/x", {"zentor.registry"}}}};
                    },
                    .named = [](const QString& install, const QString&) { return install + "/zentor.registry"; }},
        OutsideCase{.name = "LinksToAUsersScript",
                    .entry = [](const QString& install,
                                const QString& outside) -> ChangeRecord {
                        return {.linksRemoved = {{install + "/app/tool", outside + "/secret.txt"}}};
                    },
                    .named = [](const QString&, const QString& outside) { return outside + "/secret.txt"; }},
        OutsideCase{.name = "RemovesALinkOutside",
                    .entry = [](const QString&,
                                const QString& outside) -> ChangeRecord {
                        return {.linksMade = {{outside + "/link", outside + "/secret.txt"}}};
                    },
                    .named = [](const QString&, const QString& outside) { return outside + "/link"; }},
        OutsideCase{.name = "RemovesAFolderOutside",
                    .entry = [](const QString&,
                                const QString& outside) -> ChangeRecord { return {.foldersMade = {outside + "/empty"}}; },
                    .named = [](const QString&, const QString& outside) { return outside + "/empty"; }}),
    test::caseName);

// Entries that name what the system cannot take as one plain place, as a
// damaged or edited registry may hold them: a NUL would end a name early
// (".." and a NUL, a name as text, is ".." to the system), a control
// character is in no name a run writes, a part longer than a name may be is
// none. Each is told once, its control characters escaped, and forgotten
// with nothing of it done; the rest of the journal is undone as ever.
TEST_F(JournalRecoveryTest, AnEntryThatNamesNoPlainPlaceIsToldOnceAndForgottenAndTheRestIsUndone)
{
    const QString install = work.path();
    const QString nul(QChar(0));
    const QString longName = QString(256, 'n');
    const QString oddLink = path("app/li\x01" "b");
    const struct {
        const char* name;
        ChangeRecord entry;
        // How the message shows it.
        QString shown;
    } cases[] = {
        {.name = "a file that a NUL cuts short",
         .entry = {.moves = {{install + "/app", install + "/tmp/uninstalled", {".." + nul + "/zentor.registry"}}}},
         .shown = install + "/app/..\\x00/zentor.registry"},
        {.name = "a file that climbs out of the temporary folder",
         .entry = {.moves = {{install + "/app", install + "/tmp", {"../../secret.txt"}}}},
         .shown = install + "/app/../../secret.txt"},
        {.name = "a link named with a control character",
         .entry = {.linksMade = {{oddLink, "own.txt"}}},
         .shown = install + "/app/li\\x01b"},
        {.name = "a target that a NUL cuts short",
         .entry = {.linksRemoved = {{install + "/app/tool", ".." + nul + "/.." + nul + "/.." + nul}}},
         .shown = "..\\x00/..\\x00/..\\x00"},
        {.name = "a link whose name is too long for a name",
         .entry = {.linksRemoved = {{install + "/app/" + longName, "own.txt"}}},
         .shown = install + "/app/" + longName},
        {.name = "a folder with a line break", .entry = {.foldersMade = {install + "/app/empty\n"}},
         .shown = install + "/app/empty\\x0a"},
        {.name = "a retirement's folder with a tab",
         .entry = {.retirement = step::Retirement{"1.0.0", install + "/zentor-1.0.0\t"}},
         .shown = install + "/zentor-1.0.0\\x09"},
    };
    write("app/own.txt", "app's");
    ASSERT_TRUE(QFile::link("own.txt", oddLink));
    ASSERT_TRUE(QDir().mkpath(path("app/empty\n")));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        recordAndMove("app", "app", "tmp/uninstalled", "own.txt");
        ASSERT_TRUE(journal.record("planted", test.entry));
        const int planted = registry.journalEntries().value().back().entry_id;

        const Recovery recovery = recoverInterruptedRuns(registry, install, path("tmp"));

        EXPECT_TRUE(recovery.succeeded()) << recovery.failureMessage().toStdString();
        EXPECT_EQ(recovery.forgotten,
                  QStringList{QString("The installation journal's entry %1 for planted names \"%2\", which is no plain "
                                      "place: the entry is forgotten, and what it changed stays as it is.")
                                  .arg(planted)
                                  .arg(test.shown)});
        EXPECT_EQ(recovery.undone, QStringList{"app"});
        EXPECT_EQ(read("app/own.txt"), "app's");
        EXPECT_EQ(registry.journalEntries().value().size(), 0u);
        EXPECT_EQ(platform::readSymbolicLink(oddLink), "own.txt");
        EXPECT_TRUE(QFileInfo(path("app/empty\n")).isDir());
        EXPECT_TRUE(recoverInterruptedRuns(registry, install, path("tmp")).forgotten.isEmpty());
    }
}

// A file that an entry moves out of a folder holding a run's lock file, and
// no registry, lies in the temporary folder of the run that wrote it: the
// failure names that folder, and the remedy the temporary folder to give
// (none, for the installation's own); the entry stays for that run. A folder
// of a lock file and a registry is an installation, whose files no run of
// this one moves, and a folder without a lock file no run's temporary one:
// such an entry is forgotten.
TEST_F(JournalRecoveryTest, AFileInAnotherRunsTemporaryFolderNamesTheFolderToGive)
{
    const QString install = path("install");
    const QString own = install + "/tmp";
    const QTemporaryDir outside;
    const QString elsewhere = outside.path();
    const QString outsideTheInstallation = "which lies outside the installation and its temporary folder";
    const struct {
        const char* what;
        QString folder;
        QStringList marks = {};
        QString tempDir;
        QString reason;
        // Empty for an entry that is forgotten.
        QString remedy = {};
    } cases[] = {
        {.what = "the installation's own, this run given another",
         .folder = own,
         .marks = {"zentor.lock"},
         .tempDir = elsewhere,
         .reason = "which lies in \"" + own + "\", the temporary folder of an interrupted run, not in \"" + elsewhere +
                   "\", the one this run was given",
         .remedy = "Run the command again without --tempdir."},
        {.what = "another, this run given the installation's own",
         .folder = elsewhere,
         .marks = {"zentor.lock"},
         .tempDir = own,
         .reason = "which lies in \"" + elsewhere + "\", the temporary folder of an interrupted run, not in \"" + own +
                   "\", the one this run was given",
         .remedy = "Run the command again with --tempdir \"" + elsewhere + "\"."},
        {.what = "another installation",
         .folder = elsewhere,
         .marks = {"zentor.lock", "zentor.registry"},
         .tempDir = own,
         .reason = outsideTheInstallation},
        {.what = "a folder that no run locked", .folder = elsewhere, .tempDir = own, .reason = outsideTheInstallation},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        for (const char* mark : {"zentor.lock", "zentor.registry"})
            QFile::remove(each.folder + "/" + QString(mark));
        const QString moved = each.folder + "/download/unpacked/app/a.txt";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).absolutePath()));
        for (const QString& mark : each.marks)
            ASSERT_TRUE(QFile(each.folder + "/" + mark).open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile(moved).open(QIODevice::WriteOnly));
        ASSERT_TRUE(journal.record("app", {.moves = {{each.folder + "/download/unpacked", install, {"app/a.txt"}}}}));
        const int entry = registry.journalEntries().value().back().entry_id;

        const Recovery recovery = recoverInterruptedRuns(registry, install, each.tempDir);
        const QString named = QString("entry %1 for app names \"%2\", %3").arg(QString::number(entry), moved, each.reason);
        EXPECT_TRUE(QFileInfo::exists(moved));
        if (each.remedy.isEmpty()) {
            EXPECT_TRUE(recovery.succeeded()) << recovery.failureMessage().toStdString();
            EXPECT_EQ(recovery.forgotten, QStringList{"The installation journal's " + named +
                                                      ": the entry is forgotten, and what it changed stays as it is."});
            EXPECT_EQ(registry.journalEntries().value().size(), 0u);
            continue;
        }
        EXPECT_EQ(recovery.failure, "the installation journal's " + named);
        EXPECT_EQ(recovery.remedy, each.remedy);
        EXPECT_TRUE(recovery.failureMessage().endsWith(". " + each.remedy)) << recovery.failureMessage().toStdString();
        EXPECT_TRUE(recovery.forgotten.isEmpty());
        ASSERT_FALSE(registry.deleteJournalEntries({entry}));
    }
}

// Another user put a link in the place of a folder that a cut-short run
// passed through (one of the installation's that every user may write to):
// the entry is judged by where undoing reaches, which never follows such a
// link, so it is neither forgotten as one outside the installation nor
// undone beyond the link. It stays, naming where the way stops, and is
// undone whole once the folder is back.
TEST_F(JournalRecoveryTest, ALinkInAFoldersPlaceNeitherForgetsTheEntryNorLeadsItOut)
{
    const QString install = path("install");
    const QString sub = path("install/shared/sub");
    const QTemporaryDir outside;
    write("install/app/f", "f");
    write("install/shared/sub/own.txt", "own");
    ASSERT_TRUE(journal.record("app", {.moves = {{install, path("tmp/uninstalled"), {"shared/sub/own.txt"}}},
                                       .linksRemoved = {{sub + "/dir", "../../app"}}}));
    ASSERT_TRUE(QDir().mkpath(path("tmp/uninstalled/shared/sub")));
    ASSERT_TRUE(QFile::rename(sub + "/own.txt", path("tmp/uninstalled/shared/sub/own.txt")));
    ASSERT_TRUE(QFile::rename(sub, path("install/shared/gone")));
    ASSERT_TRUE(platform::createSymbolicLink(outside.path(), sub));

    const Recovery blocked = recoverInterruptedRuns(registry, install, path("tmp"));

    EXPECT_TRUE(blocked.forgotten.isEmpty()) << blocked.forgotten.join('\n').toStdString();
    EXPECT_TRUE(blocked.failure.contains("the way stops at \"" + sub + "\"")) << blocked.failure.toStdString();
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(registry.journalEntries().value().size(), 1u);

    ASSERT_TRUE(QFile::remove(sub));
    ASSERT_TRUE(QFile::rename(path("install/shared/gone"), sub));
    const Recovery undone = recoverInterruptedRuns(registry, install, path("tmp"));

    EXPECT_TRUE(undone.succeeded()) << undone.failureMessage().toStdString();
    EXPECT_EQ(undone.undone, QStringList{"app"});
    EXPECT_EQ(read("install/shared/sub/own.txt"), "own");
    EXPECT_EQ(platform::readSymbolicLink(sub + "/dir"), "../../app");
    EXPECT_EQ(registry.journalEntries().value().size(), 0u);
}

// Told first, then forgotten: a run cut short between the two finds the
// entry again and tells it again.
TEST_F(JournalRecoveryTest, TellsAnEntryItForgetsWhileTheJournalStillHoldsIt)
{
    QTemporaryDir outside;
    ASSERT_TRUE(journal.record("planted", {.foldersMade = {outside.path()}}));
    QStringList told;
    std::vector<std::size_t> entriesWhenTold;
    const Tell tell = [&](const QString& text) {
        told.append(text);
        entriesWhenTold.push_back(registry.journalEntries().value().size());
    };

    const Recovery recovery = recoverInterruptedRuns(registry, work.path(), path("tmp"), tell);

    EXPECT_EQ(told, recovery.forgotten);
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(entriesWhenTold, std::vector<std::size_t>{1});
    EXPECT_EQ(registry.journalEntries().value().size(), 0u);
}

// An upgrade cut short while its rollback put the old version's files back
// from where they waited, a folder that is gone since: the file that came
// back stays, since the older change took it from there; the one that did
// not come back is lost, which is told before its entry goes.
TEST_F(JournalRecoveryTest, UndoesAsFarAsItGoesWhereAFolderItsMovesReachedIsGone)
{
    write("install/app/old.txt", "old");
    write("install/app/both.txt", "old both");
    const ChangeRecord out{.moves = {{path("install"), path("aside"), {"app/old.txt", "app/both.txt"}}}};
    ASSERT_TRUE(journal.record("app", out));
    ASSERT_TRUE(QDir().mkpath(path("aside/app")));
    for (const char* file : {"app/old.txt", "app/both.txt"})
        ASSERT_TRUE(QFile::rename(path("install/") + file, path("aside/") + file));
    ASSERT_TRUE(journal.record("app", out.reversed()));
    ASSERT_TRUE(QFile::rename(path("aside/app/old.txt"), path("install/app/old.txt")));
    ASSERT_TRUE(QDir(path("aside")).removeRecursively());
    QStringList told;
    std::vector<std::size_t> entriesWhenTold;
    const Tell tell = [&](const QString& text) {
        told.append(text);
        entriesWhenTold.push_back(registry.journalEntries().value().size());
    };

    const Recovery recovery = recoverInterruptedRuns(registry, path("install"), path("tmp"), tell);

    EXPECT_TRUE(recovery.succeeded()) << recovery.failureMessage().toStdString();
    EXPECT_EQ(recovery.undone, QStringList{"app"});
    EXPECT_EQ(read("install/app/old.txt"), "old");
    const QStringList lost{"The interrupted run could not undo all of its changes to app: what was moved from \"" +
                           path("install") + "\" into \"" + path("aside") +
                           "\" cannot be put back, since \"" + path("aside") + "\" is gone, and what it held with it: \"" +
                           path("install/app/both.txt") +
                           "\"."};
    EXPECT_EQ(recovery.notUndone, lost);
    EXPECT_EQ(told, lost);
    EXPECT_EQ(entriesWhenTold, std::vector<std::size_t>{1});
    EXPECT_EQ(registry.journalEntries().value().size(), 0u);
}

TEST_F(JournalRecoveryTest, TellsTheFrontEndWhatItFoundAndWhatItCouldNotDo)
{
    const auto io = std::make_shared<test::FakeInputOutput>();
    EXPECT_TRUE(recoverAndReport(registry, work.path(), path("tmp"), *io).succeeded());
    EXPECT_TRUE(io->calls().isEmpty());

    addRun(false);
    EXPECT_TRUE(recoverAndReport(registry, work.path(), path("tmp"), *io).succeeded());
    EXPECT_EQ(io->calls(), (QVector<test::FakeInputOutput::Call>{
                               {"printWarning", {"Interrupted run found: nothing was left to undo."}}}));
}

} // namespace
} // namespace zentor::op
