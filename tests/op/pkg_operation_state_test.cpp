/*
 * Tests what a package operation keeps and reads beside its stages. The postponed store writes a
 * PostponedState into one operation row plus install and uninstall rows and reads it back. It
 * accepts rows with fewer columns filled and refuses any count of operations but one.
 * collectRepositoryPushChanges compares the repository_push table with the packages installed
 * through a push and decides what to install, remove or keep for others; whole operations then
 * check that behaviour end to end. The remaining cases cover the locked-files preset and which
 * stored unpack paths a continued run may delete.
 */
#include "op/postponed_operation_store.h"
#include "op/postponed_records.h"
#include "op/repository_push_changes.h"
#include "pkg_operation_fixture.h"
#include "qt_printers.h"
#include "registry_fill.h"
#include "types/locked_files_action.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

// What a package operation keeps and reads beside its stages: the postponed
// state, the repository push, the locked-files preset.
namespace zentor::test {
namespace {

using Choice = step::LockedFilesWorkaroundChooser::Choice;

// Compares name lists as sets, since the order of the result vectors is not part of what is
// checked.
QSet<QString> nameSet(const QVector<PackageName>& names)
{
    return QSet<QString>(names.cbegin(), names.cend());
}

// A bare registry without the operation fixture, capturing Qt messages so the store's warnings can
// be checked.
class PostponedStore : public zentor::testing::RegistryTest {
protected:
    MessageCapture capture;
};

TEST_F(PostponedStore, KeepsTheStateUntilItIsTakenOver)
{
    // Two prepared packages, one uninstall name and every action field set, so the round trip of
    // each column is checked.
    op::PostponedState saved{
        .runOnlyActions = act::ActionSpec{.actions = {"run-executable"}, .packages = {"app"}, .packageActions = {{"lib", {"debug-message"}}}},
        .skipActions = std::nullopt,
        .skipAllActions = true,
        .restartUiCommand = {"front", "--restarted", "now"},
        .progressMaximum = 11,
        .progress = 6,
        .preparedPackages = {{PackageName("app"), "/t/download/app.zentor", QDir("/t/download/zentor-unpacked/app.zentor")},
                             {PackageName("lib"), "/t/download/lib.zentor", QDir("/t/download/zentor-unpacked/lib.zentor")}},
        .uninstallNames = {PackageName("app")},
    };
    ASSERT_EQ(op::savePostponedOperation(registry, saved), std::nullopt);
    EXPECT_TRUE(op::hasPostponedOperation(registry));
    // The restart command is also written joined with ";", an absent skip list becomes SQL null,
    // and every install row shares one operation id.
    EXPECT_EQ(db.scalar("select restart_frontend_cmd from postponed_pkg_operations"), QVariant("front;--restarted;now"));
    EXPECT_EQ(db.scalar("select actions_to_skip is null from postponed_pkg_operations"), QVariant(1));
    EXPECT_EQ(db.scalar("select count(distinct operation_id) from postponed_pkg_to_install"), QVariant(1));
    EXPECT_EQ(db.scalar("select count(*) from postponed_pkg_to_uninstall"), QVariant(1));

    op::PostponedState loaded;
    ASSERT_EQ(op::loadPostponedOperation(registry, loaded), std::nullopt);
    EXPECT_EQ(loaded.runOnlyActions, saved.runOnlyActions);
    EXPECT_EQ(loaded.skipActions, std::nullopt);
    EXPECT_TRUE(loaded.skipAllActions);
    EXPECT_EQ(loaded.restartUiCommand, saved.restartUiCommand);
    EXPECT_EQ(loaded.progressMaximum, 11);
    EXPECT_EQ(loaded.progress, 6);
    ASSERT_EQ(loaded.preparedPackages.size(), 2);
    // Prepared packages come back in the order they were saved, so index 1 is lib.
    EXPECT_EQ(loaded.preparedPackages[1].packageName, "lib");
    EXPECT_EQ(loaded.preparedPackages[1].packageFilePath, "/t/download/lib.zentor");
    EXPECT_EQ(loaded.preparedPackages[1].unpackedDir.path(), "/t/download/zentor-unpacked/lib.zentor");
    EXPECT_EQ(loaded.uninstallNames, saved.uninstallNames);

    // Deleting removes the operation row together with its package rows.
    op::deletePostponedOperation(registry);
    EXPECT_FALSE(op::hasPostponedOperation(registry));
    EXPECT_EQ(db.count("postponed_pkg_to_install") + db.count("postponed_pkg_to_uninstall"), 0);
}

TEST_F(PostponedStore, StoresTheUnpackedFolderAbsoluteAndAnEmptyCommandAsEmptyText)
{
    const op::PostponedState saved{.preparedPackages = {{PackageName("app"), "/t/app.zentor", QDir("relative/app")}}};
    ASSERT_EQ(op::savePostponedOperation(registry, saved), std::nullopt);

    // A relative unpacked folder is stored resolved against the current directory, and an empty
    // restart command is stored as empty text rather than null.
    EXPECT_EQ(db.scalar("select unpacked_dir from postponed_pkg_to_install"), QVariant(QDir("relative/app").absolutePath()));
    EXPECT_EQ(db.scalar("select restart_frontend_cmd from postponed_pkg_operations"), QVariant(""));
    // The prefilled command is overwritten by the stored empty one, so an empty column reads as an
    // empty list rather than leaving the field as it was.
    op::PostponedState loaded{.restartUiCommand = {"kept"}};
    ASSERT_EQ(op::loadPostponedOperation(registry, loaded), std::nullopt);
    EXPECT_EQ(loaded.restartUiCommand, QStringList{});
}

// The restart command comes back word for word, though a word hold ";" or
// be empty; what each prepared package must hold comes back with it. The
// ";"-joined text is still written, for a program that reads only that.
TEST_F(PostponedStore, KeepsTheRestartCommandAndThePlanExactly)
{
    // The third word holds ";" and the fourth is empty. Splitting the joined text
    // "front;--title;Varo; safe mode;;x" at ";" would give six words instead of these five, so the
    // exact list must come from another column.
    const QStringList command{"front", "--title", "Varo; safe mode", "", "x"};
    const step::InstallStep::PlannedPackage planned{.version = "2.0.0", .architecture = "win32-release-amd64"};
    const op::PostponedState saved{
        .restartUiCommand = command,
        .preparedPackages = {{.packageName = PackageName("app"),
                              .packageFilePath = "/t/app.zentor",
                              .unpackedDir = QDir("/t/zentor-unpacked/app.zentor"),
                              .planned = planned}},
    };
    ASSERT_EQ(op::savePostponedOperation(registry, saved), std::nullopt);
    EXPECT_EQ(db.scalar("select restart_frontend_cmd from postponed_pkg_operations"),
              QVariant("front;--title;Varo; safe mode;;x"));

    op::PostponedState loaded;
    ASSERT_EQ(op::loadPostponedOperation(registry, loaded), std::nullopt);
    EXPECT_EQ(loaded.restartUiCommand, command);
    ASSERT_EQ(loaded.preparedPackages.size(), 1);
    EXPECT_EQ(loaded.preparedPackages[0].planned, planned);
}

// A row written by a program that kept only the joined command and no plan
// still continues: the command split at ";", the package held to its name.
TEST_F(PostponedStore, ReadsTheRowsOfAProgramThatKeptLess)
{
    // Rows as a program keeping only restart_frontend_cmd would write them. The command is split
    // at ";" into three words, and planned stays absent.
    db.exec("insert into postponed_pkg_operations (postponed_id, restart_frontend_cmd) values (1, 'front;--title;Varo')");
    db.exec("insert into postponed_pkg_to_install (operation_id, pacakge_name, archive_path, unpacked_dir) "
            "values (1, 'app', '/t/app.zentor', '/t/zentor-unpacked/app.zentor')");
    op::PostponedState loaded;
    ASSERT_EQ(op::loadPostponedOperation(registry, loaded), std::nullopt);
    EXPECT_EQ(loaded.restartUiCommand, (QStringList{"front", "--title", "Varo"}));
    ASSERT_EQ(loaded.preparedPackages.size(), 1);
    EXPECT_EQ(loaded.preparedPackages[0].planned, std::nullopt);

    // A restart_frontend_args value that is not a list is warned about and ignored, and the joined
    // command is used instead. The state is reset before the load so no earlier value can pass for
    // a result.
    db.exec("update postponed_pkg_operations set restart_frontend_args = 'not a list'");
    ASSERT_EQ(op::loadPostponedOperation(registry, loaded = {}), std::nullopt);
    EXPECT_EQ(loaded.restartUiCommand, (QStringList{"front", "--title", "Varo"}));
    EXPECT_TRUE(capture.contains(QtWarningMsg, "The stored restart command is not a list of words"));
}

TEST_F(PostponedStore, TakesOverOnlyASingleOperation)
{
    // Progress 3 marks the state, so a refused load can be seen to leave it untouched. With no
    // operation row, the error names the count 0 and points to upgrade.
    op::PostponedState state{.progress = 3};
    EXPECT_EQ(op::loadPostponedOperation(registry, state),
              "0 postponed operation records found - should be 1. Nothing is postponed; run upgrade to finish.");
    // Two operation rows are refused as well, with the count in the message, and the state keeps
    // progress 3.
    db.exec("insert into postponed_pkg_operations (progress) values (7)");
    db.exec("insert into postponed_pkg_operations (progress) values (8)");

    EXPECT_EQ(op::loadPostponedOperation(registry, state), "2 postponed operation records found - should be 1");
    EXPECT_EQ(state.progress, 3);
}

TEST_F(PostponedStore, LeavesWhatANullColumnDoesNotSay)
{
    // Null columns leave the fields that were set before the load: skipAllActions stays true,
    // progressMaximum stays 9 and runOnlyActions stays absent.
    db.exec("insert into postponed_pkg_operations (actions_to_run, dont_run_actions, progress_maximum) "
            "values (null, null, null)");
    op::PostponedState state{.skipAllActions = true, .progressMaximum = 9};
    ASSERT_EQ(op::loadPostponedOperation(registry, state), std::nullopt);
    EXPECT_TRUE(state.skipAllActions);
    EXPECT_EQ(state.progressMaximum, 9);
    EXPECT_EQ(state.runOnlyActions, std::nullopt);
}

TEST_F(PostponedStore, WarnsWhenDeletingFindsNothing)
{
    // Deleting from empty tables is not an error, but it logs a warning with the count of rows
    // removed, 0.
    op::deletePostponedOperation(registry);
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Unexpected result of deleteRows for postponed operation table: 0"));
}

// The stored push against the packages installed through a push.
class RepositoryPush : public zentor::testing::RegistryTest {
protected:
    // Registers an installed package with the given reason and, when needs is set, a dependency on
    // that name.
    void installThrough(const QString& name, types::InstallEventSource reason, const QString& needs = {})
    {
        registry::InstalledPackage package = zentor::testing::sampleInstalledPackage(name);
        package.installedReason = reason;
        if (!needs.isEmpty())
            package.properties.dependencies.push_back({.name = needs});
        ASSERT_TRUE(registry.registerInstalledPackage(package).has_value());
    }
    void offer(const QString& name)
    {
        ASSERT_TRUE(registry.registerRepositoryPackages({zentor::testing::sampleRepositoryPackage(name)}).has_value());
    }
    void push(const QString& name) { db.exec("insert into repository_push (package_name) values ('" + name + "')"); }
};

TEST_F(RepositoryPush, ComparesThePushWithWhatCameThroughIt)
{
    // In "both ways", a was pushed and installed through the push, so it stays; b is pushed but
    // not installed, so it is installed; c came through a push no longer listed, so it is removed.
    const struct {
        const char* name;
        QStringList pushed;
        QStringList throughPush;
        QStringList manual;
        // What every installed package of the case needs.
        QString allNeed{};
        // What a package needs instead, by its name.
        QHash<QString, QString> needs{};
        // Offered besides what is pushed; nothing pushed is offered when set.
        std::optional<QStringList> offered{};
        // The expected names: what the push adds, what it removes, and what stays because a
        // package that is not being removed needs it.
        QSet<QString> toInstall;
        QSet<QString> toRemove;
        QSet<QString> kept{};
    } cases[] = {
        {.name = "both ways", .pushed = {"a", "b"}, .throughPush = {"a", "c"}, .manual = {}, .toInstall = {"b"},
         .toRemove = {"c"}},
        {.name = "pushed but chosen by hand", .pushed = {"a"}, .throughPush = {}, .manual = {"a"}, .toInstall = {"a"},
         .toRemove = {}},
        {.name = "nothing", .pushed = {}, .throughPush = {}, .manual = {"m"}, .toInstall = {}, .toRemove = {}},
        {.name = "push withdrawn", .pushed = {}, .throughPush = {"a", "c"}, .manual = {}, .toInstall = {},
         .toRemove = {"a", "c"}},
        {.name = "pushed, offered by nobody", .pushed = {"a", "b"}, .throughPush = {}, .manual = {},
         .offered = QStringList{"a"}, .toInstall = {"a"}, .toRemove = {}},
        {.name = "withdrawn, needed by a chosen package", .pushed = {}, .throughPush = {"a", "c"}, .manual = {"m"},
         .allNeed = "a", .toInstall = {}, .toRemove = {"c"}, .kept = {"a"}},
        {.name = "withdrawn, needed by a withdrawn one", .pushed = {}, .throughPush = {"a", "c"}, .manual = {},
         .allNeed = "a", .toInstall = {}, .toRemove = {"a", "c"}},
        {.name = "withdrawn, needed by a chosen package through a withdrawn one", .pushed = {},
         .throughPush = {"c", "x", "z"}, .manual = {"m"}, .needs = {{"x", "c"}, {"m", "x"}}, .toInstall = {},
         .toRemove = {"z"}, .kept = {"c", "x"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Both tables are emptied, so each case starts without the packages of the cases before
        // it.
        db.exec("delete from repository_push");
        db.exec("delete from packages");
        for (const QString& name : test.pushed)
            push(name);
        // When offered is set it replaces the pushed names as the repository list. In "pushed,
        // offered by nobody" b is therefore not offered and is not installed.
        for (const QString& name : test.offered.value_or(test.pushed))
            offer(name);
        for (const QString& name : test.throughPush)
            installThrough(name, types::InstallEventSource::RepositoryPush, test.needs.value(name, test.allNeed));
        for (const QString& name : test.manual)
            installThrough(name, types::InstallEventSource::ManualInstallation, test.needs.value(name, test.allNeed));

        const std::optional<op::RepositoryPushChanges> changes = op::collectRepositoryPushChanges(registry);
        ASSERT_TRUE(changes.has_value());
        EXPECT_EQ(nameSet(changes->toInstall), test.toInstall);
        EXPECT_EQ(nameSet(changes->toRemove), test.toRemove);
        EXPECT_EQ(nameSet(changes->keptForOthers), test.kept);
    }
}

TEST_F(RepositoryPush, AnUnreadablePushIsNoPushResult)
{
    installThrough("a", types::InstallEventSource::RepositoryPush);
    // Dropping the table makes the read fail, and the result is then absent rather than an empty
    // change list. A failed read therefore cannot pass for a withdrawn push.
    db.exec("drop table repository_push");

    EXPECT_EQ(op::collectRepositoryPushChanges(registry), std::nullopt);
}

// The operation fixture as it is, for continued runs built from rows written by hand.
class PkgOperationRunsWithStoredPaths : public PkgOperationTest {};

class PkgOperationPush : public PkgOperationTest {
protected:
    void push(const QString& name) { db.exec("insert into repository_push (package_name) values ('" + name + "')"); }
};

TEST_F(PkgOperationPush, APushedPackageStaysPushedThroughItsUpgradeAndGoesWithThePush)
{
    offer({.name = "app"});
    offer({.name = "tool"});
    // tool is pushed but not asked for, so installing app also installs tool, with reason
    // RepositoryPush.
    push("tool");
    ASSERT_EQ(install({"app"}), true);
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "tool 1.0.0 RepositoryPush"}));

    offer({.name = "tool", .version = "2.0.0"});
    // The upgrade to tool 2.0.0 keeps its RepositoryPush reason, and once the push is withdrawn
    // the next upgrade removes tool and leaves the manual app.
    ASSERT_EQ(upgrade(), true);
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "tool 2.0.0 RepositoryPush"}));

    db.exec("delete from repository_push");
    ASSERT_EQ(upgrade(), true);
    EXPECT_EQ(installed(), QStringList{"app 1.0.0 ManualInstallation"});
}

// The user asks for a package whose push was withdrawn and that stays only
// while another package needs it: from then on it is the user's choice, and
// stays once nothing needs it any more.
TEST_F(PkgOperationPush, AWithdrawnPackageThatTheUserAsksForIsTheUsersEvenWhileAnotherNeedsIt)
{
    offer({.name = "lib"});
    offer({.name = "app", .depends = {"lib"}});
    offer({.name = "tool"});
    push("lib");
    ASSERT_EQ(install({"app"}), true);
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 RepositoryPush"}));
    // lib came in through the push as app's dependency. After the push is withdrawn, asking for
    // lib turns its reason into ManualInstallation, so later runs keep it once app is gone.
    db.exec("delete from repository_push");

    ASSERT_EQ(install({"lib"}), true);
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 ManualInstallation"}));
    ASSERT_EQ(uninstall({"app"}), true);
    ASSERT_EQ(install({"tool"}), true);
    EXPECT_EQ(installed(), (QStringList{"lib 1.0.0 ManualInstallation", "tool 1.0.0 ManualInstallation"}));
}

TEST_F(PkgOperationPush, AnUnreadablePushRemovesNothing)
{
    offer({.name = "app"});
    offer({.name = "tool"});
    push("tool");
    ASSERT_EQ(install({"tool"}), true);
    // With the push table gone, the install goes on with a warning and removes nothing, so tool
    // keeps its push reason.
    db.exec("drop table repository_push");

    EXPECT_EQ(install({"app"}), true);

    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "tool 1.0.0 RepositoryPush"}));
    EXPECT_TRUE(capture.contains(QtWarningMsg, "going on without push changes"));
}

TEST_F(PkgOperationPush, AnUninstallNeverConsultsThePush)
{
    offer({.name = "app"});
    offer({.name = "tool"});
    ASSERT_EQ(install({"app"}), true);
    // tool is pushed only after the install. The uninstall neither installs it nor fetches its
    // file, as the zero request count shows.
    push("tool");

    EXPECT_EQ(uninstall({"app"}), true);
    EXPECT_EQ(installed(), QStringList{});
    EXPECT_EQ(server.requestCount(servedPath("tool", "1.0.0")), 0);
}

TEST(LockedFilesPreset, FollowsTheOption)
{
    using Action = options::LockedFilesAction;
    // Each option maps to the choice of the same name except Ask, which gives none so the front
    // end is asked. The value 7 cast to the enum maps to Terminate as well.
    EXPECT_EQ(op::PkgOperation::presetLockedFilesChoice(Action::Abort), Choice::Abort);
    EXPECT_EQ(op::PkgOperation::presetLockedFilesChoice(Action::Ask), std::nullopt);
    EXPECT_EQ(op::PkgOperation::presetLockedFilesChoice(Action::Ignore), Choice::Ignore);
    EXPECT_EQ(op::PkgOperation::presetLockedFilesChoice(Action::Postpone), Choice::Postpone);
    EXPECT_EQ(op::PkgOperation::presetLockedFilesChoice(Action::Terminate), Choice::Terminate);
    EXPECT_EQ(op::PkgOperation::presetLockedFilesChoice(static_cast<Action>(7)), Choice::Terminate);
}

TEST(RestoredPackagePaths, AreRemovableOnlyWhenAnUnpackMadeThem)
{
    const QString install = "/opt/suite";
    const struct {
        const char* name;
        QString archive;
        QString unpacked;
        bool removable;
    } cases[] = {
        {.name = "as made", .archive = "/t/download/app.zentor", .unpacked = "/t/download/zentor-unpacked/app.zentor",
         .removable = true},
        {.name = "empty", .archive = "", .unpacked = "", .removable = false},
        {.name = "empty folder", .archive = "/t/download/app.zentor", .unpacked = "", .removable = false},
        {.name = "relative", .archive = "download/app.zentor", .unpacked = "download/zentor-unpacked/app.zentor",
         .removable = false},
        {.name = "root", .archive = "/app.zentor", .unpacked = "/", .removable = false},
        {.name = "not beside its file", .archive = "/t/download/app.zentor", .unpacked = "/t/other",
         .removable = false},
        {.name = "another file's", .archive = "/t/download/app.zentor",
         .unpacked = "/t/download/zentor-unpacked/lib.zentor", .removable = false},
        {.name = "unclean", .archive = "/t/download/../app.zentor",
         .unpacked = "/t/download/../zentor-unpacked/app.zentor", .removable = false},
        {.name = "the installation directory", .archive = "/opt/suite/app.zentor", .unpacked = "/opt/suite",
         .removable = false},
    };
    // Only the shape an unpack makes counts: an absolute, clean folder inside zentor-unpacked
    // beside the archive and named after it, and not the installation directory.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(op::isRemovableUnpackedDir(test.unpacked, test.archive, install), test.removable);
    }
    // Shaped right, but the installation lies inside it.
    EXPECT_FALSE(op::isRemovableUnpackedDir("/suite/zentor-unpacked/x", "/suite/x", "/suite/zentor-unpacked/x/app"));
    // Also refused when the folder is the installation directory itself.
    EXPECT_FALSE(op::isRemovableUnpackedDir("/suite/zentor-unpacked/x", "/suite/x", "/suite/zentor-unpacked/x"));
}

// A continued run whose stored paths are not what its run made: it neither
// removes them nor stops the process, and the run fails on its install. A
// file and folder shaped as an unpack makes them are none of a run's either
// where they lie in no run's temporary folder.
TEST_F(PkgOperationRunsWithStoredPaths, LeavesForeignPathsAlone)
{
    // A directory beside the temporary directory rather than inside it, so every stored path lies
    // outside the run's temporary folder.
    const QString elsewhere = temp.path() + "-elsewhere";
    const QStringList files{"other/keep", "app.zentor", "zentor-unpacked/app.zentor/keep", "postponed/app.zentor",
                            "postponed/zentor-unpacked/app.zentor/keep"};
    // Each file is created empty, so its survival can be checked after every continued run.
    for (const QString& file : files) {
        QDir().mkpath(QFileInfo(elsewhere + "/" + file).path());
        QFile keep(elsewhere + "/" + file);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    }
    const struct {
        QString archive;
        QString unpacked;
    } cases[] = {
        {.archive = "app.zentor", .unpacked = {}},
        {.archive = "app.zentor", .unpacked = "other"},
        {.archive = "app.zentor", .unpacked = "zentor-unpacked/app.zentor"},
        {.archive = "postponed/app.zentor", .unpacked = "postponed/zentor-unpacked/app.zentor"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.unpacked.toStdString());
        // An empty case value leaves the stored unpacked folder as empty text.
        const QString unpacked = test.unpacked.isEmpty() ? QString() : elsewhere + "/" + test.unpacked;
        // Each case writes one operation row and one install row pointing at the files elsewhere.
        // The subselect finds the single operation row, which the failed continued run of the case
        // before has removed.
        db.exec("insert into postponed_pkg_operations (progress_maximum, progress) values (6, 3)");
        db.exec(QString("insert into postponed_pkg_to_install (operation_id, pacakge_name, archive_path, unpacked_dir) "
                        "values ((select postponed_id from postponed_pkg_operations), 'app', '%1', '%2')")
                    .arg(elsewhere + "/" + test.archive, unpacked));

        // The continued run fails on its install, no file is removed, and a warning records that
        // the restored paths were left.
        EXPECT_EQ(continuePostponed(), false);

        for (const QString& file : files)
            EXPECT_TRUE(QFile::exists(elsewhere + "/" + file)) << file.toStdString();
        EXPECT_TRUE(capture.contains(QtWarningMsg, "Not removing the restored package file and folder of"));
        EXPECT_EQ(installed(), QStringList{});
    }
    // The directory lies outside QTemporaryDir, so it is removed by hand.
    QDir(elsewhere).removeRecursively();
}

} // namespace
} // namespace zentor::test
