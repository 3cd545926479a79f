/*
 * Tests the operation that refreshes the registry's list of offered packages from repository
 * metadata. The metadata is served over a loopback HTTP server. Each test publishes a metadata
 * JSON under a folder, runs an UpdateOperation against the scratch registry and checks three
 * things: the stored offered entries, the stored push record (priority plus names) and the
 * warnings sent to the fake front end. Cases cover merging and architecture filtering, refused
 * entries, failing, silent and login-protected repositories, push priority rules, failed stores
 * and deletes, progress, and keeping logins out of the log.
 */
#include "op/update_operation.h"
#include "repocomm/file_downloader.h"

#include "fake_input_output.h"
#include "loopback_server.h"
#include "message_capture.h"
#include "operation_run.h"
#include "qt_printers.h"
#include "registry_contents.h"
#include "registry_fill.h"
#include "registry_test.h"
#include "repository_json.h"

#include <gtest/gtest.h>

using zentor::op::UpdateOperation;
using zentor::repocomm::FileDownloader;
using zentor::repocomm::PushInfo;
using zentor::repocomm::RepositoryMetadata;
using zentor::repocomm::RepositoryPackage;
using zentor::test::FakeInputOutput;
using zentor::test::HttpResponse;
using zentor::test::LoopbackServer;
using zentor::testing::runOperation;

namespace {

// The architecture the scratch registry runs as; offered entries built for it are kept, and other
// named architectures are skipped.
const QString thisArchitecture = zentor::testing::ScratchRegistry::defaultArchitecture;

// Builds a sample repository entry. When no file is given, its location is
// "<name>-<version>.zentor", e.g. "tool-1.0.0.zentor", which the offered-list strings show after
// the architecture.
RepositoryPackage offered(const QString& name, const QString& version, const QString& architecture = "any",
                          const QString& file = {})
{
    RepositoryPackage package = zentor::testing::sampleRepositoryPackage(name, version);
    package.architecture = architecture;
    package.url = QUrl(file.isEmpty() ? name + "-" + version + ".zentor" : file);
    return package;
}

class UpdateOperationTest : public zentor::testing::RegistryTest {
protected:
    // Publishes the metadata as /<folder>/zentor-metadata.json.
    QUrl publish(const QString& folder, const RepositoryMetadata& metadata)
    {
        // The returned URL ends in '/', which is the form the operation expects for a folder (see
        // TheMetadataFileNameIsAppendedToTheRepositoryPath).
        server.serveBytes("/" + folder + "/zentor-metadata.json", zentor::test::repositoryMetadataJson(metadata));
        return server.url("/" + folder + "/");
    }

    std::optional<bool> update(const QVector<QUrl>& urls, zentor::registry::PackageRegistry* target)
    {
        // A new operation is made for each call, while io is shared, so warnings and calls build
        // up across the updates of one test.
        UpdateOperation operation(scratch.directory(), urls, io);
        operation.setRegistry(target);
        return runOperation(operation);
    }
    std::optional<bool> update(const QVector<QUrl>& urls) { return update(urls, &registry); }

    QStringList offeredPackages() const { return zentor::testing::offeredPackageEntries(registry); }
    QString storedPush() const { return zentor::testing::storedPushRecord(registry); }

    // Each warning is one list of arguments as passed to printWarning.
    QVector<QStringList> warnings() const { return io->argumentsOf("printWarning"); }
    // The warning that follows "Failed to update repository cache." when the
    // folder's list could not be fetched.
    QStringList failedTransfer(const QString& folder, const QString& cause) const
    {
        // The transfer failure names the full metadata URL, while the parse failure below names
        // the repository folder.
        return {"Error transferring " + server.url("/" + folder + "/zentor-metadata.json").toString() + " - " + cause
                + "."};
    }
    // The same when the folder's list came and could not be read.
    QStringList unreadableList(const QString& folder, const QString& reason) const
    {
        return {"The package list of " + server.url("/" + folder + "/").toString() + " cannot be read: " + reason
                + "."};
    }

    // The warnings, in whatever order the repositories ended: one failure for
    // each list that could not be fetched or read, right before its reason.
    void expectFailuresTold(const QVector<QStringList>& reasons) const
    {
        // With repositories handled in parallel, only pairing is checked: n reasons give 2n
        // warnings, n of them the generic line, and each reason comes right after one of them.
        const QStringList failed{"Failed to update repository cache."};
        const QVector<QStringList> told = warnings();
        EXPECT_EQ(told.size(), 2 * reasons.size()) << told.size();
        EXPECT_EQ(told.count(failed), reasons.size());
        for (const QStringList& reason : reasons) {
            // indexOf gives -1 when the reason is missing, and the check for at least 1 also makes
            // sure that a generic line can come before it.
            const qsizetype place = told.indexOf(reason);
            EXPECT_GE(place, 1) << reason.join("").toStdString();
            EXPECT_EQ(told.value(place - 1), failed) << reason.join("").toStdString();
        }
    }

    LoopbackServer server;
    std::shared_ptr<FakeInputOutput> io = std::make_shared<FakeInputOutput>();
};

} // namespace

// With a null registry, the operation fails with a critical log entry and fetches nothing. An
// empty URL list also fails. Because io is not cleared, the three warnings gathered from both
// calls are checked together, and the server gets no request at all.
TEST_F(UpdateOperationTest, WithoutRegistryOrRepositoriesItFailsWithAWarning)
{
    const MessageCapture log;
    EXPECT_EQ(update({server.url("/repo/")}, nullptr), false);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Registry is not available."));
    EXPECT_EQ(update({}), false);
    EXPECT_EQ(warnings(), (QVector<QStringList>{{"Failed to update the list of available packages."},
                                                 {"\"" + scratch.directory() + "\" holds a registry that cannot be read."},
                                                 {"No repository URLs are set."}}));
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(UpdateOperationTest, TheMetadataFileNameIsAppendedToTheRepositoryPath)
{
    // The same metadata file name is appended to each repository path as text: "/repo/" asks for
    // "/repo/zentor-metadata.json", while "/repo" without the slash asks for
    // "/repozentor-metadata.json".
    const QUrl folder = publish("repo", {{offered("tool", "1.0.0")}, std::nullopt});
    server.serveBytes("/repozentor-metadata.json", zentor::test::repositoryMetadataJson({{offered("other", "1.0.0")}, {}}));
    EXPECT_EQ(update({folder, server.url("/repo")}), true);
    EXPECT_EQ(server.requestCount("/repo/zentor-metadata.json"), 1);
    EXPECT_EQ(server.requestCount("/repozentor-metadata.json"), 1);
    EXPECT_EQ(offeredPackages(), QStringList({"other 1.0.0 any other-1.0.0.zentor", "tool 1.0.0 any tool-1.0.0.zentor"}));
}

TEST_F(UpdateOperationTest, TheListIsMergedAcrossRepositoriesAndFilteredByArchitecture)
{
    // In the first list, the version "1.0" is refused as the third entry. "foreign" is built for
    // another architecture. "shouty" names this architecture in capitals and is still skipped,
    // because the comparison is case-sensitive.
    const QUrl first = publish("first", {{
        offered("tool", "1.0.0", "any", "first.zentor"),
        offered("tool", "1.0.0-beta"),
        offered("tool", "1.0"),
        offered("native", "2.0.0", thisArchitecture),
        offered("native", "2.0.0", "any"),
        offered("foreign", "1.0.0", "linux-release-arm64"),
        offered("shouty", "1.0.0", thisArchitecture.toUpper()),
    }, std::nullopt});
    // The second list offers tool 1.0.0 as well, but the stored entry keeps first.zentor, so the
    // first repository's copy wins. "extra" is added from here.
    const QUrl second = publish("second", {{
        offered("tool", "1.0.0", "any", "second.zentor"),
        offered("extra", "0.1.0"),
    }, std::nullopt});

    const MessageCapture log;
    EXPECT_EQ(update({first, second}), true);
    // Entries for "any" and for this architecture are both kept as separate rows, and the list
    // comes back sorted by name, version and architecture.
    EXPECT_EQ(offeredPackages(), QStringList({
                                     "extra 0.1.0 any extra-0.1.0.zentor",
                                     "native 2.0.0 any native-2.0.0.zentor",
                                     "native 2.0.0 " + thisArchitecture + " native-2.0.0.zentor",
                                     "tool 1.0.0 any first.zentor",
                                     "tool 1.0.0-beta any tool-1.0.0-beta.zentor",
                                 }));
    EXPECT_TRUE(log.contains(QtDebugMsg, "Skipping foreign built for linux-release-arm64 when needed " + thisArchitecture));
    EXPECT_TRUE(log.contains(QtDebugMsg, "Skipping shouty built for"));
    // No file of a version that the package check refuses would install.
    EXPECT_EQ(warnings(), (QVector<QStringList>{{"The package list of " + first.toString()
                                                 + " offers tool in version 1.0, which the package check refuses "
                                                   "(package 3); it is left out."}}));
}

// Entries left out for their file locations are told as those left out for
// their versions are: the first ten by their places, then how many more, and
// for what; the rest of the list is stored.
TEST_F(UpdateOperationTest, EntriesOfRefusedLocationsAreToldAndTheRestStored)
{
    // Entry 1 is valid. Entries 2 to 12 have ftp locations, and entry 13 has the refused version
    // "1.0": 12 refused in all. The first ten are told one by one and then "2 more", 11 warnings
    // in total, and only tool is stored.
    QVector<RepositoryPackage> packages{offered("tool", "1.0.0")};
    for (int entry = 0; entry < 11; ++entry)
        packages << offered(QStringLiteral("far%1").arg(entry), "1.0.0", "any", "ftp://files.example/p.zentor");
    packages << offered("odd", "1.0");
    const QUrl list = publish("list", {packages, std::nullopt});

    EXPECT_EQ(update({list}), true);
    EXPECT_EQ(offeredPackages(), QStringList{"tool 1.0.0 any tool-1.0.0.zentor"});
    const QVector<QStringList> told = warnings();
    ASSERT_EQ(told.size(), 11);
    EXPECT_EQ(told.first(), QStringList{"The package list of " + list.toString() + " offers far0 in version 1.0.0 "
                                        "from the location \"ftp://files.example/p.zentor\", which is neither http "
                                        "nor https (package 2); it is left out."});
    EXPECT_EQ(told.last(), QStringList{"The package list of " + list.toString() + " offers 2 more entries of names, "
                                       "versions or locations that are refused; they are left out."});
}

TEST_F(UpdateOperationTest, EachUpdateReplacesTheOfferedListAndKeepsInstalledPackages)
{
    // An installed package of the same name as an offered one is not touched when the offered list
    // is replaced.
    ASSERT_TRUE(registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage("local")));
    EXPECT_EQ(update({publish("v1", {{offered("old", "1.0.0"), offered("local", "2.0.0")}, std::nullopt})}), true);
    EXPECT_EQ(update({publish("v2", {{offered("new", "1.0.0")}, std::nullopt})}), true);
    EXPECT_EQ(offeredPackages(), QStringList{"new 1.0.0 any new-1.0.0.zentor"});
    EXPECT_EQ(registry.findPackageIds("local", zentor::registry::PackageFilter::Installed).size(), 1u);
}

TEST_F(UpdateOperationTest, AFailingRepositoryIsReportedAndTheOthersAreStored)
{
    const QUrl first = publish("first", {{offered("one", "1.0.0")}, std::nullopt});
    const QUrl third = publish("third", {{offered("three", "1.0.0")}, std::nullopt});
    server.serveBytes("/broken/zentor-metadata.json", "{ not json");
    const MessageCapture log;
    // The order mixes good and bad folders: "missing" answers 404 and "broken" serves invalid
    // JSON. With at least one list stored, the update returns true.
    EXPECT_EQ(update({first, server.url("/missing/"), third, server.url("/broken/")}), true);
    // The parser's reason points at byte 2 of "{ not json", where a quoted name should start.
    const QStringList unreadable = unreadableList("broken", "expected a name in quotes at byte 2");
    expectFailuresTold({failedTransfer("missing", "server replied: 404 Not Found"), unreadable});
    // Logged once, where the default rules keep it.
    EXPECT_EQ(log.texts().filter(unreadable.value(0)), QStringList{unreadable.value(0)});
    EXPECT_TRUE(log.contains(QtInfoMsg, unreadable.value(0)));
    EXPECT_EQ(offeredPackages(), QStringList({"one 1.0.0 any one-1.0.0.zentor", "three 1.0.0 any three-1.0.0.zentor"}));
}

TEST_F(UpdateOperationTest, WhenEveryRepositoryFailsTheRegistryIsUntouched)
{
    // The first update stores a list and a push record so that the failing update can be shown to
    // leave both as they were.
    EXPECT_EQ(update({publish("good", {{offered("kept", "1.0.0")}, PushInfo{2, {"kept"}}})}), true);
    // When every repository fails, the result is false; a failed transfer alone does not wipe the
    // earlier list.
    EXPECT_EQ(update({server.url("/missing/"), server.url("/gone/")}), false);
    expectFailuresTold({failedTransfer("missing", "server replied: 404 Not Found"),
                        failedTransfer("gone", "server replied: 404 Not Found")});
    EXPECT_EQ(offeredPackages(), QStringList{"kept 1.0.0 any kept-1.0.0.zentor"});
    EXPECT_EQ(storedPush(), "2: kept");
}

// A repository that accepts and never answers, or never finishes its
// headers, fails like one that dropped the connection: asked twice, then
// reported, and the list of the last update stays.
TEST_F(UpdateOperationTest, ASilentRepositoryFailsInsteadOfHoldingTheUpdate)
{
    // RAII guard: the 300 ms transfer timeout is set for this test and reset to zero when the test
    // ends, even if an assertion returns early.
    struct ShortTransferTimeout {
        ShortTransferTimeout() { FileDownloader::overrideTransferTimeout(std::chrono::milliseconds(300)); }
        ~ShortTransferTimeout() { FileDownloader::overrideTransferTimeout(std::chrono::milliseconds(0)); }
    } timeout;
    EXPECT_EQ(update({publish("good", {{offered("kept", "1.0.0")}, PushInfo{2, {"kept"}}})}), true);
    server.script("/silent/zentor-metadata.json", {HttpResponse::silent()});
    // "slow" sends its headers one byte at a time, 100 ms apart, from the start. It never finishes
    // them within the limit and so times out like "silent".
    server.script("/slow/zentor-metadata.json", {HttpResponse::trickledFromTheStart("{}", 1, 100)});
    EXPECT_EQ(update({server.url("/silent/"), server.url("/slow/")}), false);
    const QString timedOut = "timed out: nothing received for 0.3 seconds";
    expectFailuresTold({failedTransfer("silent", timedOut), failedTransfer("slow", timedOut)});
    // Each silent repository is asked twice before it is reported.
    EXPECT_EQ(server.requestCount("/silent/zentor-metadata.json"), 2);
    EXPECT_EQ(server.requestCount("/slow/zentor-metadata.json"), 2);
    EXPECT_EQ(offeredPackages(), QStringList{"kept 1.0.0 any kept-1.0.0.zentor"});
    EXPECT_EQ(storedPush(), "2: kept");
}

// A login given up is told as such, and why no login served: none is
// stored, and how to store one.
TEST_F(UpdateOperationTest, RefusedCredentialsAreReportedAsSuch)
{
    const QUrl locked = publish("locked", {{offered("secret", "1.0.0")}, std::nullopt});
    // The metadata needs basic auth, and the front end queued below gives no user name, so the
    // login is given up.
    server.requireBasicAuth("/locked/zentor-metadata.json", "user", "pass", "Repository");
    // The front end gives no user name.
    io->queueNoAnswer();
    EXPECT_EQ(update({locked}), false);
    const QString server = locked.adjusted(QUrl::RemovePath).toString().mid(int(qstrlen("http://")));
    EXPECT_EQ(warnings(), QVector<QStringList>{{"Invalid credentials. The server of http://" + server
                                                + "/locked/zentor-metadata.json asks for a login and none is "
                                                  "stored: set one with \"set-config RepositoryUrl http://USER:PASSWORD@"
                                                + server + "/…\", the repository's URL with the login."}});
}

TEST_F(UpdateOperationTest, ThePushRecordOfTheHighestPriorityIsStored)
{
    struct Case {
        const char* what;
        std::optional<PushInfo> first;
        std::optional<PushInfo> second;
        QString stored;
    };
    // Rules for the stored push record: the highest priority wins in either order, and of equal
    // ones the first repository's wins. None, or only priorities of zero or less, store "0: " with
    // no names.
    const Case cases[] = {
        {.what = "the higher priority wins", .first = PushInfo{3, {"a"}}, .second = PushInfo{5, {"b", "c"}},
         .stored = "5: b,c"},
        {.what = "whatever the order", .first = PushInfo{5, {"b"}}, .second = PushInfo{3, {"a"}}, .stored = "5: b"},
        {.what = "the first of equal ones", .first = PushInfo{5, {"a"}}, .second = PushInfo{5, {"b"}},
         .stored = "5: a"},
        {.what = "none at all stores priority 0", .first = std::nullopt, .second = std::nullopt, .stored = "0: "},
        {.what = "priorities of 0 or less are never taken", .first = PushInfo{-1, {"a"}}, .second = PushInfo{0, {"b"}},
         .stored = "0: "},
    };
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        // Both push tables are emptied before each round, because a stored higher priority
        // survives later updates (see AStoredHigherPriorityStaysWhileTheListIsReplaced) and would
        // hide what this round stores.
        registry.repositoryPushTable().deleteRows(dovrel4::repo::GenericSpecification{});
        registry.repositoryPushPriorityTable().deleteRows(dovrel4::repo::GenericSpecification{});
        const QUrl first = publish(QStringLiteral("first%1").arg(round), {{offered("p", "1.0.0")}, c.first});
        // The second repository offers no packages, only its push record.
        const QUrl second = publish(QStringLiteral("second%1").arg(round), {{}, c.second});
        EXPECT_EQ(update({first, second}), true) << c.what;
        EXPECT_EQ(storedPush(), c.stored) << c.what;
    }
}

TEST_F(UpdateOperationTest, AStoredHigherPriorityStaysWhileTheListIsReplaced)
{
    // Priority 5 is stored first. The later 4 and the later record without a push do not replace
    // it, while the offered list follows the latest update.
    EXPECT_EQ(update({publish("high", {{offered("a", "1.0.0")}, PushInfo{5, {"a"}}})}), true);
    EXPECT_EQ(update({publish("low", {{offered("b", "1.0.0")}, PushInfo{4, {"b"}}})}), true);
    EXPECT_EQ(update({publish("none", {{offered("c", "1.0.0")}, std::nullopt})}), true);
    EXPECT_EQ(storedPush(), "5: a");
    EXPECT_EQ(offeredPackages(), QStringList{"c 1.0.0 any c-1.0.0.zentor"});
}

TEST_F(UpdateOperationTest, AFailedStoreKeepsThePreviousListAndPush)
{
    EXPECT_EQ(update({publish("before", {{offered("kept", "1.0.0")}, PushInfo{1, {"kept"}}})}), true);

    // A push list that names a package twice cannot be stored.
    EXPECT_EQ(update({publish("twice", {{offered("new", "1.0.0")}, PushInfo{2, {"new", "new"}}})}), false);
    EXPECT_EQ(offeredPackages(), QStringList{"kept 1.0.0 any kept-1.0.0.zentor"});
    EXPECT_EQ(storedPush(), "1: kept");

    // Nor can packages whose rows are refused.
    db.exec("CREATE TRIGGER refuse_new BEFORE INSERT ON repository_info BEGIN SELECT RAISE(ABORT, 'no'); END;");
    EXPECT_EQ(update({publish("refused", {{offered("new", "1.0.0")}, PushInfo{3, {"new"}}})}), false);
    EXPECT_EQ(offeredPackages(), QStringList{"kept 1.0.0 any kept-1.0.0.zentor"});
    EXPECT_EQ(storedPush(), "1: kept");
}

TEST_F(UpdateOperationTest, AFailedDeleteOfTheOldListIsReportedNotFatal)
{
    EXPECT_EQ(update({publish("before", {{offered("kept", "1.0.0")}, std::nullopt})}), true);
    // The trigger makes deleting the old rows abort. The update returns false with one warning and
    // a critical log entry, and the old list stays.
    db.exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON repository_info BEGIN SELECT RAISE(ABORT, 'no'); END;");
    const MessageCapture log;
    EXPECT_EQ(update({publish("after", {{offered("new", "1.0.0")}, std::nullopt})}), false);
    EXPECT_EQ(warnings(), QVector<QStringList>{{"Failed to update the list of available packages."}});
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to delete stale repository packages"));
    EXPECT_EQ(offeredPackages(), QStringList{"kept 1.0.0 any kept-1.0.0.zentor"});
}

TEST_F(UpdateOperationTest, TheStoringPhaseReportsProgressFromHalfToTheEnd)
{
    QVector<RepositoryPackage> ten;
    for (int n = 0; n < 10; ++n)
        ten << offered(QStringLiteral("pkg%1").arg(n), "1.0.0");
    // Ten packages make the storing phase report steps from 50 up to 100.
    EXPECT_EQ(update({publish("ten", {ten, std::nullopt})}), true);

    QStringList progress;
    for (const QStringList& arguments : io->argumentsOf("printProgress"))
        progress << arguments;
    // The metadata phase ends at 50 too.
    const int storing = progress.lastIndexOf("50");
    ASSERT_GE(storing, 0);
    for (const QString& value : progress.mid(0, storing))
        EXPECT_LE(value.toInt(), 50);
    EXPECT_EQ(progress.mid(storing), QStringList({"50", "55", "57", "60", "62", "65", "67", "70", "72", "75", "77",
                                                  "80", "85", "95", "100"}));
}

TEST_F(UpdateOperationTest, RepositoryLoginsStayOutOfTheLog)
{
    // The URL carries a login, and the path serves nothing, so the update fails and writes log
    // entries.
    QUrl url = server.url("/private/");
    url.setUserName("reader");
    url.setPassword("hunter2");
    const MessageCapture log;
    EXPECT_EQ(update({url}), false);
    bool namesTheRepository = false;
    for (const MessageCapture::Message& entry : log.messages()) {
        // Neither the user name nor the password may appear in any log entry.
        EXPECT_FALSE(entry.text.contains("hunter2") || entry.text.contains("reader")) << entry.text.toStdString();
        // The log must still name the repository by its URL without the login, so that the hidden
        // login is not hidden by leaving the URL out altogether.
        namesTheRepository = namesTheRepository || entry.text.contains(server.url("/private/").toString());
    }
    EXPECT_TRUE(namesTheRepository);
}
