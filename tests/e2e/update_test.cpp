#include "e2e_support.h"
#include "qt_printers.h"
#include "registry/package_registry.h"
#include "repocomm/list_scope.h"
#include "repository_suite.h"
#include "runner/interactive_run.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace zentor::support {
namespace {

const QString cacheFailed = "Warning: Failed to update repository cache.";
// The main repository's lib wins over the extra one's; the extra app built
// for another architecture is left out.
const QStringList everythingOffered{
    "app 1.0.0 any app-1.0.0.zentor",       "app 2.0.0 any app-2.0.0.zentor",
    "codec 1.0.0 any codec-1.0.0.zentor",   "editor 1.0.0 any editor-1.0.0.zentor",
    "extra 1.0.0 any extra.zentor",         "lib 1.1.0 any lib-1.1.0.zentor",
    "plugin 1.0.0 any plugin-1.0.0.zentor", "strict 1.0.0 any strict-1.0.0.zentor",
    "viewer 1.0.0 any viewer-1.0.0.zentor"};
const QStringList extraOffered{"extra 1.0.0 any extra.zentor", "lib 1.1.0 any lib.zentor"};

// A run of update under limits that only a hostile list could reach: an
// address space that one malloc arena for all threads keeps close to what the
// program holds, and a minute of processor time.
RunResult updateWithin(const ZentorRunner& runner, const RepositoryInstallation& installation, qint64 addressSpace)
{
    return runner.run(installation.at({"update"}), {.environment = {{"MALLOC_ARENA_MAX", "1"}},
                                                    .addressSpaceLimit = addressSpace,
                                                    .processorSecondsLimit = 60});
}

class UpdateCommand : public ::testing::Test {
protected:
    QString repository(const QString& folder) const { return server->url("/" + folder + "/").toString(); }

    // The warnings of a plain run, in whatever order its repositories ended:
    // one failure for each folder whose list could not be read (the
    // "broken" one's is cut off) or that has no list, each followed by its
    // reason.
    void expectFailures(const RunResult& result, const QStringList& unreadable, const QStringList& missing) const
    {
        QStringList expected;
        for (qsizetype repository = 0; repository < unreadable.size() + missing.size(); ++repository)
            expected << cacheFailed;
        QStringList reasons;
        for (const QString& folder : unreadable)
            reasons << "Warning: The package list of " + repository(folder)
                           + " cannot be read: unexpected end of the document at byte 14.";
        for (const QString& folder : missing)
            reasons << "Warning: Error transferring " + repository(folder)
                           + "zentor-metadata.json - server replied: 404 Not Found.";
        for (const QString& reason : reasons) {
            EXPECT_TRUE(result.standardOutput.contains(cacheFailed + "\n" + reason + "\n"))
                << result.standardOutput.toStdString();
            expected << reason;
        }
        QStringList warnings = linesStartingWith(result.standardOutput, "Warning:");
        warnings.sort();
        expected.sort();
        EXPECT_EQ(warnings, expected) << result.standardOutput.toStdString();
    }

    // Serves the list as the "hostile" repository's beside the extra one and
    // updates under the address space limit: the hostile repository alone
    // fails, told with why, and the extra one's list is stored. The
    // installation is gone again afterwards.
    void expectTheListFailsItsRepositoryAlone(const QByteArray& list, qint64 addressSpace, const QString& why)
    {
        server->withServer([&list](test::LoopbackServer& loopback) {
            loopback.serveBytes("/hostile/zentor-metadata.json", list);
        });
        installation.initWithRepositories({repository("extra"), repository("hostile")});
        const RunResult result = updateWithin(runner, installation, addressSpace);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_FALSE(result.crashed || result.timedOut);
        EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), QStringList({cacheFailed, "Warning: " + why}))
            << result.standardOutput.toStdString();
        EXPECT_EQ(installation.offeredPackages(), extraOffered);
        ASSERT_TRUE(QDir(installation.installDir()).removeRecursively());
    }

    ZentorRunner runner;
    std::unique_ptr<test::BackgroundServer> server = startRepositories();
    RepositoryInstallation installation{runner};
};

// The list goes into an unnamed file of the system's temporary folder: a run
// killed while it reads the list, or stopped then with Ctrl-C, leaves none
// of it there, and neither check nor the next update has anything to find.
TEST_F(UpdateCommand, LeavesNothingOfTheListInTheTemporaryFolderHoweverItEnds)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    installation.initWithRepositories({repository("main")});
    const QTemporaryDir temporary;
    const auto left = [&temporary] {
        return QDir(temporary.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .join(' ');
    };
    const auto withTemporary = [&temporary](QMap<QString, QString> environment) {
        environment.insert("TMPDIR", temporary.path());
        return RunOptions{.environment = environment};
    };

    const RunResult killed = installation.run({"update"}, withTemporary({{"ZENTOR_TEST_STOP_AT", "list-reading"}}));
    ASSERT_TRUE(killed.crashed) << killed.standardOutput.toStdString();
    EXPECT_EQ(left(), "");

    const auto interrupted =
        runner.start(installation.at({"update"}), withTemporary({{"ZENTOR_TEST_PAUSE_AT", "list-reading"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(interrupted->processId()); }, 60'000));
    interrupted->interrupt();
    ASSERT_EQ(::kill(pid_t(interrupted->processId()), SIGCONT), 0);
    EXPECT_TRUE(interrupted->finish().crashed);
    EXPECT_EQ(left(), "");

    for (const QString command : {"check", "update"}) {
        const RunResult next = installation.run({command}, withTemporary({}));
        EXPECT_EQ(next.exitCode, 0) << command.toStdString() << ": " << next.standardOutput.toStdString();
        EXPECT_EQ(left(), "") << command.toStdString();
    }
    EXPECT_EQ(installation.offeredPackages().size(), 8);
}

// An update holds the installation while it fetches and stores the list: a
// reset-registry beside it is turned away, where it replaced the registry
// under the update, whose list then went to the file replaced while it said
// that all went well; the list is stored once the update goes on.
TEST_F(UpdateCommand, HoldsTheInstallationSoThatNoResetTakesItsRegistryAway)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    installation.initWithRepositories({repository("extra")});
    const auto update = runner.start(installation.at({"--format", "plain", "update"}),
                                     {.environment = {{"ZENTOR_TEST_PAUSE_AT", "list-reading"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStopped(update->processId()); }, 60'000));

    const RunResult reset = installation.run({"--format", "plain", "reset-registry"});
    EXPECT_EQ(reset.exitCode, 1);
    EXPECT_EQ(reset.standardOutput,
              "Warning: Another run of the package manager is using \"" + installation.installDir() + "\", aborting.\n");

    ASSERT_EQ(::kill(pid_t(update->processId()), SIGCONT), 0);
    const RunResult updated = update->finish();
    EXPECT_EQ(updated.exitCode, 0) << updated.standardOutput.toStdString();
    EXPECT_EQ(installation.offeredPackages(), extraOffered);
}

// The only file update asks a repository for is "zentor-metadata.json", so
// one that publishes nothing but a meta.db fails like an unreachable one.
TEST_F(UpdateCommand, StoresWhatTheAnsweringRepositoriesOfferAfterInitAndSetConfig)
{
    installation.initWithRepositories({repository("main"), repository("broken"), repository("extra"),
                                       repository("dbonly")});
    const RunResult result = installation.run({"update"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    expectFailures(result, {"broken"}, {"dbonly"});
    EXPECT_TRUE(result.standardOutput.endsWith("Progress: 95%\nProgress: 100%\n")) << result.standardOutput.toStdString();
    EXPECT_EQ(installation.offeredPackages(), everythingOffered);
    EXPECT_EQ(installation.storedPush(), "2: lib");
    server->withServer([](test::LoopbackServer& loopback) {
        EXPECT_EQ(loopback.requestCount("/dbonly/zentor-metadata.json"), 1);
        EXPECT_EQ(loopback.requestCount("/dbonly/meta.db"), 0);
    });
}

TEST_F(UpdateCommand, SpeaksJson)
{
    installation.initWithRepositories({repository("extra"), repository("broken")});
    const RunResult result = installation.run({"--format", "json", "update"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();

    QVector<int> progress;
    QVector<QJsonObject> others;
    for (const QJsonObject& message : jsonMessages(result.standardOutput)) {
        if (message["method"] == "progress")
            progress << message["data"].toObject()["percents"].toInt();
        else
            others << message;
    }
    EXPECT_EQ(others, QVector<QJsonObject>({jsonComment("Failed to update repository cache.", true),
                                            jsonComment("The package list of " + repository("broken")
                                                            + " cannot be read: unexpected end of the document at "
                                                              "byte 14.",
                                                        true)}));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(installation.offeredPackages(), extraOffered);
}

TEST_F(UpdateCommand, ALaterUpdateReplacesTheListAndKeepsAHigherPush)
{
    installation.initWithRepositories({repository("main")});
    ASSERT_EQ(installation.run({"update"}).exitCode, 0);
    installation.install("app", "1.0.0", {"lib"}, 1000);
    ASSERT_EQ(installation.run({"set-config", "RepositoryUrl", repository("extra")}).exitCode, 0);

    const RunResult result = installation.run({"update"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(installation.offeredPackages(), extraOffered);
    // The extra repository pushes nothing, which ranks below the stored push.
    EXPECT_EQ(installation.storedPush(), "2: lib");
    EXPECT_EQ(installation.run({"show", "app"}).exitCode, 0);
}

TEST_F(UpdateCommand, FailsWithoutRegistryRepositoriesOrAnAnswer)
{
    const RunResult withoutRegistry = installation.run({"update"});
    EXPECT_EQ(withoutRegistry.exitCode, 1);
    EXPECT_EQ(withoutRegistry.standardOutput,
              "Warning: Failed to update the list of available packages.\nWarning: \"" + installation.installDir()
                  + "\" does not exist. Name the installation with --installdir, or make one with init.\n");

    installation.initWithRepositories({});
    const RunResult withoutUrls = installation.run({"update"});
    EXPECT_EQ(withoutUrls.exitCode, 1);
    EXPECT_EQ(withoutUrls.standardOutput, "Warning: No repository URLs are set.\n");

    ASSERT_EQ(installation.run({"set-config", "RepositoryUrl", repository("gone"), repository("broken")}).exitCode, 0);
    const RunResult withoutAnswer = installation.run({"update"});
    EXPECT_EQ(withoutAnswer.exitCode, 1);
    expectFailures(withoutAnswer, {"broken"}, {"gone"});
    EXPECT_TRUE(installation.offeredPackages().isEmpty());
}

// An entry that no registry can hold, without a name or a version, fails
// its own repository: the others' lists are stored all the same.
TEST_F(UpdateCommand, AListWithAnEntryWithoutNameOrVersionFailsItsRepositoryAlone)
{
    for (const QByteArray& entry : {QByteArray(R"({"name": "", "version": "1.0.0", "architecture": "any"})"),
                                    QByteArray(R"({"name": 5, "version": "1.0.0", "architecture": "any"})"),
                                    QByteArray(R"({"name": "odd", "version": "", "architecture": "any"})")}) {
        server->withServer([&entry](test::LoopbackServer& loopback) {
            loopback.serveBytes("/odd/zentor-metadata.json",
                                R"({"packages": [{"name": "fine", "version": "1.0.0", "architecture": "any",)"
                                R"( "filename": "fine.zentor"}, )" + entry + "]}");
        });
        installation.initWithRepositories({repository("extra"), repository("odd")});
        const RunResult result = installation.run({"update"});
        EXPECT_EQ(result.exitCode, 0) << entry.toStdString() << result.standardError.toStdString();
        EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"),
                  QStringList({cacheFailed, "Warning: The package list of " + repository("odd")
                                                + " has an entry without a name or a version (package 2)."}))
            << entry.toStdString();
        EXPECT_EQ(installation.offeredPackages(), extraOffered) << entry.toStdString();
        ASSERT_TRUE(QDir(installation.installDir()).removeRecursively());
    }
}

// An entry whose version the package check refuses would offer a file that
// no run installs: it is left out, named by its place in the list, and the
// rest of the list is stored. A list of many such entries names the first
// ten and counts the others. The log has each line once, standard error
// not again.
TEST_F(UpdateCommand, AnEntryOfAVersionThatThePackageCheckRefusesIsLeftOutAndNamed)
{
    const auto entry = [](const QString& name, const QString& version) {
        return QStringLiteral(R"({"name": "%1", "version": "%2", "architecture": "any", "filename": "%1.zentor"})")
            .arg(name, version)
            .toUtf8();
    };
    // Semantic versions among them that a package's meta/package cannot
    // hold: build identifiers, upper case, a "-" inside the pre-release.
    const QStringList refusedVersions{"1.0",        "1",           "1.0.0.0",   "01.2.0",
                                      "1.0.0-01",   "2.0.0+build.5", "1.0.0-RC.1", "2.0.0-Alpha",
                                      "2.0.0-a-b", "2.0.0-rc.1+x"};
    QByteArrayList entries{entry("fine", "1.0.0")};
    for (const QString& version : refusedVersions)
        entries << entry("odd", version);
    // Built for another architecture: dropped for that, whatever its version.
    entries << R"({"name": "far", "version": "1.0", "architecture": "win32-release-arm64"})";
    entries << entry("many", "1.0.0+b1") << entry("many", "2.0");
    server->withServer([&entries](test::LoopbackServer& loopback) {
        loopback.serveBytes("/odd/zentor-metadata.json", "{\"packages\": [" + entries.join(", ") + "]}");
    });
    installation.initWithRepositories({repository("extra"), repository("odd")});
    QStringList told;
    for (qsizetype place = 0; place < refusedVersions.size(); ++place)
        told << "The package list of " + repository("odd") + " offers odd in version " + refusedVersions[place]
                    + ", which the package check refuses (package " + QString::number(place + 2)
                    + "); it is left out.";
    told << "The package list of " + repository("odd")
                + " offers 2 more entries in versions that the package check refuses; they are left out.";

    for (const QString format : {"plain", "json"}) {
        SCOPED_TRACE(format.toStdString());
        const LogsFromNowOn logs(runner);
        const RunResult result = installation.run({"--format", format, "update"});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        QStringList warnings;
        if (format == "json") {
            warnings = jsonWarnings(result);
        } else {
            for (const QString& line : linesStartingWith(result.standardOutput, "Warning: "))
                warnings << line.mid(QStringLiteral("Warning: ").size());
        }
        EXPECT_EQ(warnings, told) << result.standardOutput.toStdString();
        EXPECT_EQ(installation.offeredPackages(),
                  QStringList({"extra 1.0.0 any extra.zentor", "fine 1.0.0 any fine.zentor",
                               "lib 1.1.0 any lib.zentor"}));
        for (const QString& line : told) {
            EXPECT_FALSE(result.standardError.contains(line)) << result.standardError.toStdString();
            EXPECT_EQ(logs.text().count(line), 1) << line.toStdString();
        }
    }
}

// An entry whose name the package check refuses would be offered by search
// and show, and planned by install, while no package file can carry it: it
// is left out as one of a refused version is, and the rest of the list is
// stored.
TEST_F(UpdateCommand, AnEntryOfANameThatThePackageCheckRefusesIsLeftOutAndNamed)
{
    const auto entry = [](const QString& name, const QString& version) {
        return QStringLiteral(R"({"name": "%1", "version": "%2", "architecture": "any", "filename": "x.zentor"})")
            .arg(name, version)
            .toUtf8();
    };
    // Upper case, a blank, a letter beyond ASCII, a dot, and a name whose
    // version is refused too: the name is named.
    const QStringList refusedNames{"Upper", "a b", "caf\u00e9", "a.b", "Odd"};
    QByteArrayList entries{entry("fine", "1.0.0")};
    for (const QString& name : refusedNames)
        entries << entry(name, name == "Odd" ? "1.0" : "1.0.0");
    server->withServer([&entries](test::LoopbackServer& loopback) {
        loopback.serveBytes("/odd/zentor-metadata.json", "{\"packages\": [" + entries.join(", ") + "]}");
    });
    installation.initWithRepositories({repository("odd")});

    const RunResult result = installation.run({"--format", "json", "update"});

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    QStringList told;
    for (qsizetype place = 0; place < refusedNames.size(); ++place)
        told << "The package list of " + repository("odd") + " offers a package named "
                    + refusedNames[place]
                    + ", which the package check refuses (package " + QString::number(place + 2)
                    + "); it is left out.";
    EXPECT_EQ(jsonWarnings(result), told) << result.standardOutput.toStdString();
    EXPECT_EQ(installation.offeredPackages(), QStringList{"fine 1.0.0 any x.zentor"});
}

// A refused entry is named as it shows: a character of its name or version
// that would colour, break, cut or turn the warning (a control, a NUL, a line
// break, U+202E) is escaped, on the terminal and in the log alike, and a long
// text is cut whole characters at a time.
TEST_F(UpdateCommand, ARefusedEntryIsNamedAsItShows)
{
    const auto entry = [](const QString& name, const QString& version) {
        return QStringLiteral(R"({"name": "%1", "version": "%2", "architecture": "any", "filename": "o.zentor"})")
            .arg(name, version)
            .toUtf8();
    };
    const struct {
        QString name;
        QString version;
        QString told;
    } refused[] = {
        {"odd", "1.0.0\\u001b[31mred", "odd in version 1.0.0\\x1b[31mred"},
        {"odd", "1.0.0\\u202Eexe.txt", "odd in version 1.0.0\\u202eexe.txt"},
        {"odd", "1.0.0\\n2026-01-01 I zentor.upd: forged", "odd in version 1.0.0\\x0a2026-01-01 I zentor.upd: forged"},
        {"odd", "1.0.0\\u0000-x", "odd in version 1.0.0\\x00-x"},
        {"odd\\u2028x", "1.0.0", "a package named odd\\u2028x"},
        {"odd", "1.0.0-" + QString(57, 'a') + "\\uD83D\\uDE00\\u200B",
         "odd in version 1.0.0-" + QString(57, 'a') + "…"},
    };
    QByteArrayList entries;
    QStringList told;
    for (const auto& [name, version, shown] : refused) {
        entries << entry(name, version);
        told << "The package list of " + repository("odd") + " offers " + shown
                    + ", which the package check refuses (package " + QString::number(entries.size())
                    + "); it is left out.";
    }
    server->withServer([&entries](test::LoopbackServer& loopback) {
        loopback.serveBytes("/odd/zentor-metadata.json", "{\"packages\": [" + entries.join(", ") + "]}");
    });
    installation.initWithRepositories({repository("odd")});
    const LogsFromNowOn logs(runner);

    const RunResult result = installation.run({"--format", "plain", "update"});

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    QStringList warnings;
    for (const QString& line : linesStartingWith(result.standardOutput, "Warning: "))
        warnings << line.mid(QStringLiteral("Warning: ").size());
    EXPECT_EQ(warnings, told) << result.standardOutput.toStdString();
    const QString logged = logs.text();
    for (const QString& line : told)
        EXPECT_EQ(logged.count(line), 1) << line.toStdString();
    for (const QChar unshown : {QChar(0x1b), QChar(0x202E), QChar(0x2028), QChar(0)})
        EXPECT_FALSE(logged.contains(unshown)) << unshown.unicode();
    EXPECT_FALSE(logged.contains("\n2026-01-01 I zentor.upd: forged"));
}

// {"packages": [{}, {}, ...]} with so many empty entries.
QByteArray emptyEntries(qsizetype count)
{
    return "{\"packages\": [" + QByteArray("{},").repeated(int(count - 1)) + "{}]}";
}

// Generated lists that no publisher writes: what one costs is bounded by the
// packages it keeps, not by its entries; the other repository's packages are
// stored.
TEST_F(UpdateCommand, AHostileListCostsWhatItsKeptPackagesCost)
{
    const QByteArray foreign = R"({"name": "far", "version": "1.0.0", "architecture": "win32-release-arm64"},)";
    const struct {
        const char* what;
        QByteArray list;
        QStringList offered;
    } cases[] = {
        {.what = "as many empty entries as a list may hold",
         .list = emptyEntries(repocomm::ListScope::maximumEntries),
         .offered = extraOffered},
        {.what = "entries of another architecture",
         .list = "{\"packages\": [" + foreign.repeated(10000)
                 + R"({"name": "near", "version": "1.0.0", "architecture": "any", "filename": "near.zentor"}]})",
         .offered = extraOffered + QStringList{"near 1.0.0 any near.zentor"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        server->withServer([&each](test::LoopbackServer& loopback) {
            loopback.serveBytes("/hostile/zentor-metadata.json", each.list);
        });
        installation.initWithRepositories({repository("extra"), repository("hostile")});
        const RunResult result = updateWithin(runner, installation, qint64(512) << 20);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_FALSE(result.crashed || result.timedOut);
        EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), QStringList());
        EXPECT_EQ(installation.offeredPackages(), each.offered);
        ASSERT_TRUE(QDir(installation.installDir()).removeRecursively());
    }
}

// A list of more entries than any repository has (16 MiB of empty ones)
// fails its repository as soon as it is past the limit.
TEST_F(UpdateCommand, AListOfMoreEntriesThanAnyRepositoryHasFailsItsRepositoryAlone)
{
    expectTheListFailsItsRepositoryAlone(emptyEntries(16 * 1024 * 1024 / 3), qint64(512) << 20,
                                         "The package list of " + repository("hostile")
                                             + " holds more than 4000000 entries.");
}

// A list whose reading runs out of memory fails its repository, where the
// failure once left the update waiting for ever; the other's small list,
// fetched long before, is read and stored. Its 64 entries have names as long
// as a text may be, which the reader keeps to order the list: twice what is
// left below the limit.
TEST_F(UpdateCommand, AListThatOutgrowsTheMemoryFailsItsRepositoryAlone)
{
    if (!ZentorRunner::limitsAddressSpace())
        GTEST_SKIP() << "A sanitizer build takes more address space than any limit leaves.";
    const int count = 64;
    const QByteArray entry = R"({"version": "1.0.0", "architecture": "any", "name": ")"
                             + QByteArray(repocomm::ListScope::maximumTextLength, 'n') + "\"}";
    expectTheListFailsItsRepositoryAlone("{\"packages\": [" + (entry + ",").repeated(count - 1) + entry + "]}",
                                         qint64(256) << 20,
                                         "The package list of " + repository("hostile")
                                             + " cannot be read: std::bad_alloc.");
}

// {"packages": [a fine entry, an entry with these members built for "any"]}.
QByteArray afterAFineEntry(const QByteArray& members)
{
    return R"({"packages": [{"name": "fine", "version": "1.0.0", "architecture": "any"}, {)" + members
           + R"(, "architecture": "any"}]})";
}

// An entry with a text past the length a list may hold, wherever the text
// stands, kept to order the list or read past, fails its repository, named
// by its place: the other repository's list is stored. A description of
// 32 MiB, which storing once held five times over, is refused under a limit
// below that.
TEST_F(UpdateCommand, AListWithATextPastTheLengthAListMayHoldFailsItsRepositoryAlone)
{
    const QByteArray past(repocomm::ListScope::maximumTextLength + 1, 'x');
    const struct {
        const char* what;
        QByteArray members;
    } cases[] = {
        {"the name, kept to order the list", R"("name": ")" + past + R"(", "version": "1.0.0")"},
        {"a title's locale, a member's name",
         R"("name": "long", "version": "1.0.0", "title": {")" + past + R"(": "t"})"},
        {"a dependency's version, read past while ordering",
         R"("name": "long", "version": "1.0.0", "dependencies": [{"name": "lib", "op": ">=", "version": ")" + past
             + R"("}])"},
        {"a description of 32 MiB",
         R"("name": "long", "version": "1.0.0", "description": {"en": ")" + QByteArray(32 << 20, 'x') + R"("})"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        expectTheListFailsItsRepositoryAlone(afterAFineEntry(each.members), qint64(256) << 20,
                                             "The package list of " + repository("hostile")
                                                 + " has an entry with a text of more than 1048576 characters "
                                                   "(package 2).");
    }
}

// An entry written in more bytes than an entry may take fails its
// repository alike, each of its texts as long as it may be.
TEST_F(UpdateCommand, AListWithAnEntryLargerThanAnEntryMayBeFailsItsRepositoryAlone)
{
    const QByteArray longest(repocomm::ListScope::maximumTextLength, 'x');
    QByteArray locales;
    for (int locale = 0; locale < 16; ++locale)
        locales += "\"l" + QByteArray::number(locale) + "\": \"" + longest + "\", ";
    expectTheListFailsItsRepositoryAlone(
        afterAFineEntry(R"("name": "long", "version": "1.0.0", "description": {)" + locales + R"("en": "e"})"),
        qint64(256) << 20,
        "The package list of " + repository("hostile") + " has an entry of more than 16777216 bytes (package 2).");
}

// Texts as long as a list may hold are stored whole: the length counts the
// UTF-16 units that hold a text, not the bytes that write it (six for each
// escaped letter of the description, four for each emoji of the title, which
// takes two units).
TEST_F(UpdateCommand, StoresTextsAsLongAsAListMayHold)
{
    const qsizetype length = repocomm::ListScope::maximumTextLength;
    const QString description(length, QChar(0xe9));
    const QString title = QString::fromUtf8("\xf0\x9f\x98\x80").repeated(length / 2);
    const QByteArray list = R"({"packages": [{"name": "long", "version": "1.0.0", "architecture": "any",)"
                            R"( "filename": "long.zentor", "download-size": 1, "install-size": 2, "title": {"en-US": ")" + title.toUtf8()
                            + R"("}, "description": {"en-US": ")" + QByteArray("\\u00e9").repeated(int(length))
                            + R"("}}]})";
    server->withServer([&list](test::LoopbackServer& loopback) {
        loopback.serveBytes("/long/zentor-metadata.json", list);
    });
    installation.initWithRepositories({repository("long")});
    const RunResult result = installation.run({"update"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), QStringList());
    EXPECT_EQ(installation.offeredPackages(), QStringList{"long 1.0.0 any long.zentor"});

    const RunResult search = installation.run({"--format", "json", "search", "long"});
    const QVector<QJsonObject> messages = jsonMessages(search.standardOutput);
    EXPECT_TRUE(messages == QVector<QJsonObject>{jsonTable("long", {{"Title", title},
                                                                    {"Version", "1.0.0"},
                                                                    {"Description", description},
                                                                    {"Is installed", "No"},
                                                                    {"Download size", "1"},
                                                                    {"Install size", "2"}})})
        << search.standardOutput.right(400).toStdString();
}

// A list of a million packages built for another architecture, each named
// anew at some length, is counted without keeping what names them: 167 MB of
// list are read in 256 MiB of address space, where their texts alone would
// take more than the room left.
TEST_F(UpdateCommand, PackagesOfAnotherArchitectureCostLittleHoweverLongTheirNames)
{
    if (!ZentorRunner::limitsAddressSpace())
        GTEST_SKIP() << "A sanitizer build takes more address space than any limit leaves.";
    QByteArray list = R"({"packages": [)";
    for (int number = 0; number < 400000; ++number)
        list += (number == 0 ? "" : ",") + QString(R"({"name": "far-%1-%2", "version": "1.0.0", )"
                                                   R"("architecture": "win32-release-arm64"})")
                                               .arg(number)
                                               .arg(QString(240, 'x'))
                                               .toUtf8();
    list += "]}";
    server->withServer([&list](test::LoopbackServer& loopback) {
        loopback.serveBytes("/far/zentor-metadata.json", list);
    });
    installation.initWithRepositories({repository("extra"), repository("far")});
    const RunResult result = updateWithin(runner, installation, qint64(256) << 20);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_FALSE(result.crashed || result.timedOut);
    EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), QStringList());
    EXPECT_EQ(installation.offeredPackages(), extraOffered);
}

// A list whose names and texts start with a raw U+FEFF (a "version" member
// among them) is read without it, as every list before.
TEST_F(UpdateCommand, StoresAListWhoseNamesStartWithAByteOrderMark)
{
    const QByteArray mark = "\xef\xbb\xbf";
    server->withServer([&mark](test::LoopbackServer& loopback) {
        loopback.serveBytes("/marked/zentor-metadata.json",
                            "{\"packages\": [{\"" + mark + "name\": \"" + mark + "marked\", \"" + mark
                                + "version\": \"1.0.0\", \"architecture\": \"any\", \"filename\": \"marked.zentor\"}]}");
    });
    installation.initWithRepositories({repository("extra"), repository("marked")});
    const RunResult result = installation.run({"update"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), QStringList());
    EXPECT_EQ(installation.offeredPackages(), QStringList({"extra 1.0.0 any extra.zentor", "lib 1.1.0 any lib.zentor",
                                                           "marked 1.0.0 any marked.zentor"}));
}

// One entry of a list, its file named after it.
QByteArray listEntry(const QString& name, const QString& version, const QString& architecture)
{
    return QString(R"({"name": "%1", "version": "%2", "architecture": "%3", "filename": "%1-%2.zentor"})")
        .arg(name, version, architecture)
        .toUtf8();
}

// {"packages": [...]} of the entries.
QByteArray listOf(const QList<QByteArray>& entries)
{
    return "{\"packages\": [" + QByteArrayList(entries).join(", ") + "]}";
}

// The lists of several repositories come in side by side, each from its
// first byte to its last read at its own pace: the progress shown never goes
// back, whichever list is the first to report or the first to be read
// whole. Every repository counts for its share from the start, where one
// that had not yet reported counted for nothing, and its first report took
// the bar back (50 to 40 once the first list was in). Repeated, as the
// order the reports come in is the network's.
TEST_F(UpdateCommand, ProgressNeverGoesBackWhateverOrderTheListsComeIn)
{
    QList<QByteArray> entries;
    for (int number = 0; number < 40; ++number)
        entries << listEntry(QString("slow%1").arg(number), "1.0.0", "any");
    const QByteArray list = listOf(entries);
    server->withServer([&list](test::LoopbackServer& loopback) {
        for (const QString folder : {"/slow1", "/slow2"})
            loopback.serveBytes(folder + "/zentor-metadata.json", list);
    });
    installation.initWithRepositories({repository("main"), repository("slow1"), repository("slow2")});
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        server->withServer([&list](test::LoopbackServer& loopback) {
            for (const QString folder : {"/slow1", "/slow2"})
                loopback.script(folder + "/zentor-metadata.json",
                                {test::HttpResponse::trickled(list, list.size() / 4 + 1, 40)});
        });
        const RunResult result = installation.run({"--format", "json", "update"});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        QVector<int> progress;
        for (const QString& percent : jsonProgress(result).split(' '))
            progress << percent.toInt();
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << jsonProgress(result).toStdString();
        EXPECT_EQ(progress.back(), 100);
    }
}

// The storing phase counts every package of the merged list, those built
// for another architecture too, which are skipped and logged once each
// however often and wherever they were listed; ten packages make the same
// steps whichever way they are spread over the lists.
TEST_F(UpdateCommand, TheStoringPhaseCountsThePackagesOfOtherArchitecturesToo)
{
    writeConfigFile(runner, "[General]\nStderrLogLevel=debug\n");
    installation.initWithRepositories({});
    QString architecture;
    {
        const auto opened = registry::PackageRegistry::open(installation.installDir() + "/zentor.registry");
        ASSERT_TRUE(opened);
        architecture = opened->architecture();
    }
    const QString elsewhere = "win32-release-arm64";
    QList<QByteArray> kept;
    QStringList offered;
    for (int number = 1; number <= 8; ++number) {
        kept << listEntry(QString("kept%1").arg(number), "1.0.0", "any");
        offered << QString("kept%1 1.0.0 any kept%1-1.0.0.zentor").arg(number);
    }
    const QByteArray far = listEntry("far", "1.0.0", elsewhere);
    const QByteArray away = listEntry("away", "2.00", elsewhere);
    // Another text of that version, which the merged list's order takes for
    // the same package.
    const QByteArray awayTied = listEntry("away", "02.0", elsewhere);
    const struct {
        const char* what;
        QList<QByteArray> lists;
    } cases[] = {
        {.what = "one list", .lists = {listOf(kept.mid(0, 4) + QList<QByteArray>{far} + kept.mid(4) + QList{away})}},
        {.what = "two lists that share packages of both kinds",
         .lists = {listOf(kept.mid(0, 5) + QList<QByteArray>{far}),
                   listOf(QList<QByteArray>{away, far, kept[0]} + kept.mid(5))}},
        {.what = "entries listed again, one with a version that ties",
         .lists = {listOf(QList<QByteArray>{far, away} + kept + QList{far, awayTied})}},
        {.what = "a later packages member in place of an earlier one",
         .lists = {"{\"packages\": [" + listEntry("gone", "1.0.0", elsewhere) + ", "
                   + listEntry("gone", "2.0.0", elsewhere) + ", " + listEntry("lost", "1.0.0", elsewhere) + "], "
                   + listOf(kept + QList{far, away}).mid(1)}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QStringList urls;
        for (int index = 0; index < each.lists.size(); ++index) {
            const QString folder = QString("mixed%1").arg(index);
            const QByteArray list = each.lists[index];
            server->withServer([&folder, &list](test::LoopbackServer& loopback) {
                loopback.serveBytes("/" + folder + "/zentor-metadata.json", list);
            });
            urls << repository(folder);
        }
        ASSERT_EQ(installation.run(QStringList{"set-config", "RepositoryUrl"} + urls).exitCode, 0);

        const RunResult result =
            installation.run({"--format", "json", "-c", "LoggingRules=zentor.upd.debug=true", "update"});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        const QStringList progress = jsonProgress(result).split(' ');
        EXPECT_EQ(progress.mid(progress.lastIndexOf("50")),
                  QStringList({"50", "55", "57", "60", "62", "65", "67", "70", "72", "75", "77", "80", "85", "95",
                               "100"}));
        QStringList skipped;
        for (const QString& line : result.standardError.split('\n')) {
            if (line.contains(" built for "))
                skipped << line.mid(line.indexOf("Skipping"));
        }
        EXPECT_EQ(skipped, QStringList({"Skipping away built for " + elsewhere + " when needed " + architecture,
                                        "Skipping far built for " + elsewhere + " when needed " + architecture}));
        EXPECT_EQ(installation.offeredPackages(), offered);
    }
}

// A list that the previous, Qt-based JSON reader took, with a raw tab in a
// description, an escaped apostrophe and numbers such as "2." and ".3e2",
// updates and stores what that reader read.
TEST_F(UpdateCommand, StoresTextsOfAListThatOnlyLaxJsonReadersTake)
{
    server->withServer([](test::LoopbackServer& loopback) {
        loopback.serveBytes("/lax/zentor-metadata.json",
                            "{\"packages\": [{\"name\": \"tabbed\", \"version\": \"1.0.0\", \"architecture\": \"any\","
                            " \"filename\": \"tabbed.zentor\", \"download-size\": 2., \"install-size\": .3e2,"
                            " \"title\": {\"en-US\": \"It\\'s\"}, \"description\": {\"en-US\": \"one\ttwo\"}}]}");
    });
    installation.initWithRepositories({repository("lax")});
    const RunResult result = installation.run({"update"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(linesStartingWith(result.standardOutput, "Warning:"), QStringList());
    EXPECT_EQ(installation.offeredPackages(), QStringList{"tabbed 1.0.0 any tabbed.zentor"});

    const RunResult search = installation.run({"--format", "json", "search", "tabbed"});
    EXPECT_EQ(jsonMessages(search.standardOutput),
              QVector<QJsonObject>{jsonTable("tabbed", {{"Title", "It's"},
                                                        {"Version", "1.0.0"},
                                                        {"Description", "one\ttwo"},
                                                        {"Is installed", "No"},
                                                        {"Download size", "2"},
                                                        {"Install size", "30"}})});
}

} // namespace
} // namespace zentor::support
