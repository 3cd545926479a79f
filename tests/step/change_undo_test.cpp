#include "step/change_undo.h"

#include "case_name.h"
#include "platform/file_identity.h"
#include "platform/symbolic_link.h"
#include "platform/tree_removal.h"
#include "qt_printers.h"
#include "step_fixture.h"
#include "types/installation_places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace zentor::step {
namespace {

Q_LOGGING_CATEGORY(undoTestLog, "zentor.test.undo", QtInfoMsg)

using test::readFile;
using test::treeOf;
using test::writeFile;

TEST(ChangeRecordContent, ReadsBackWhatItWroteInTheOldestFormatThatHoldsIt)
{
    const ChangeRecord record{
        .moves = {{"/t/unpacked/data/InstallDirectory", "/i", {"a/b.txt", "c.txt"}}, {"/d", "/t/replaced", {}}},
        .linksMade = {{"/i/current", "a"}},
        .linksRemoved = {{"/i/old", "../x y"}},
        .foldersMade = {"/i/a"},
        .foldersRemoved = {{"/i/a", {.mode = 02750, .owner = 65534, .group = 100}}, {"/i/a/b", {.mode = 0700}}},
        .retirement = Retirement{"1.0.0", "/i/zentor-1.0.0"},
    };
    const ChangeRecord pending{
        .installActions = PendingInstallActions{
            .runOnly = util::parseActionSpec({"run-executable", "app:", "lib:win-set-event"}),
            .skip = util::parseActionSpec({"lib:debug-message"})}};
    const struct {
        ChangeRecord record;
        int format;
    } cases[] = {{record, 1}, {ChangeRecord{}, 1}, {pending, 2}, {ChangeRecord{.installActions = PendingInstallActions{}}, 2}};
    for (const auto& [written, format] : cases) {
        EXPECT_EQ(formatOf(written), format);
        EXPECT_EQ(fromJournalContent(toJournalContent(written), format), written);
    }
}

// A reader of version 1 passes the install actions by; this one does so in
// an entry of that version too, and reads no version it does not know.
TEST(ChangeRecordContent, ReadsInstallActionsOnlyFromTheVersionThatHasThem)
{
    const QByteArray content = toJournalContent({.installActions = PendingInstallActions{}});
    EXPECT_EQ(fromJournalContent(content, 1), ChangeRecord{});
    EXPECT_EQ(fromJournalContent(content, changeRecordFormat + 1), std::nullopt);
    EXPECT_EQ(fromJournalContent(content, 0), std::nullopt);
    const QByteArray badFilter =
        R"({"moves": [], "linksMade": [], "linksRemoved": [], "foldersMade": [], "installActions": {"skip": ":"}})";
    EXPECT_EQ(fromJournalContent(badFilter, 2), std::nullopt);
}

TEST(ChangeRecordContent, RefusesWhatItCannotRead)
{
    for (const QByteArray& content : {QByteArray("not json"), QByteArray("[]"), QByteArray("{}"),
                                     QByteArray(R"({"moves": [{"from": "/a", "to": 3, "paths": []}],
                                                   "linksMade": [], "linksRemoved": [], "foldersMade": []})"),
                                     QByteArray(R"({"moves": [], "linksMade": [{"path": "/a"}], "linksRemoved": [],
                                                   "foldersMade": []})"),
                                     QByteArray(R"({"moves": [], "linksMade": [], "linksRemoved": [], "foldersMade": [],
                                                   "foldersRemoved": [{"path": "/a", "mode": 4096, "owner": 0,
                                                                       "group": 0}]})"),
                                     QByteArray(R"({"moves": [], "linksMade": [], "linksRemoved": [], "foldersMade": [],
                                                   "foldersRemoved": [{"path": "/a", "mode": 448, "owner": -1,
                                                                       "group": 0}]})")}) {
        EXPECT_EQ(fromJournalContent(content, changeRecordFormat), std::nullopt) << content.toStdString();
    }
}

// The origins are kept apart from the content, which older programs read
// alone, and read back only where they fit the record.
TEST(ChangeRecordContent, ReadsBackTheOriginsItWroteAndRefusesOthers)
{
    const ChangeRecord planned{.moves = {{"/a", "/b", {"1", "2", "3"}}, {"/c", "/d", {"4"}}}};
    ChangeRecord recorded = planned;
    recorded.moves[0].origins = {{.kind = OriginIdentity::Kind::File, .file = {2049, 18446744073709551615ull, 1700000000123456789}},
                                 {.kind = OriginIdentity::Kind::Absent},
                                 {}};
    EXPECT_EQ(withJournalOrigins(planned, toJournalOrigins(recorded)), recorded);
    // None known, none written: an entry as older programs write it.
    EXPECT_EQ(toJournalOrigins(planned), QString());
    EXPECT_EQ(withJournalOrigins(planned, {}), planned);
    for (const QString bad : {"not json", "[]", R"([["-", "", ""]])", R"([["-"], []])", R"([["1:2", "", ""], []])",
                              R"([["x:2:3", "", ""], []])", R"([[3, "", ""], []])"})
        EXPECT_EQ(withJournalOrigins(planned, bad), std::nullopt) << bad.toStdString();
}

TEST(ChangeRecordContent, ReversedMovesTheOtherWayNewestFirstAndSwapsTheLinks)
{
    const ChangeRecord record{.moves = {{"/a", "/b", {"1", "2"}}, {"/c", "/d", {"3"}}},
                              .linksMade = {{"/b/l", "1"}},
                              .linksRemoved = {{"/b/k", "2"}},
                              .foldersMade = {"/b/x"}};
    const ChangeRecord reversed = record.reversed();
    EXPECT_EQ(reversed.moves, (QVector<MoveBatch>{{"/d", "/c", {"3"}}, {"/b", "/a", {"2", "1"}}}));
    EXPECT_EQ(reversed.linksMade, record.linksRemoved);
    EXPECT_EQ(reversed.linksRemoved, record.linksMade);
    EXPECT_TRUE(reversed.foldersMade.isEmpty());
}

// The folders whose names a commit relies on: where files and links went,
// with the folders made on the way, up to the folder each batch moves into.
TEST(ChangeRecordContent, FoldersReceivingReachUpToWhereTheBatchesGo)
{
    const ChangeRecord record{.moves = {{"/u/data/key", "/i/r", {"a/b/f", "g"}}},
                              .linksMade = {{"/i/r/l/link", "x"}},
                              .foldersMade = {"/i/r/a/b", "/i/r/a"}};
    EXPECT_EQ(record.foldersReceiving(), (QStringList{"/i", "/i/r", "/i/r/a", "/i/r/a/b", "/i/r/l"}));
}

// A step cut short at any point: undoing its record leaves what it found.
class ChangeUndo : public test::StepTest {
protected:
    QString unpacked(const QString& relative = {}) const { return tempPath("u/data/key/" + relative); }

    // Three files to move into the installation, a link to make and a
    // folder that the first file needs.
    ChangeRecord installRecord() const
    {
        return {.moves = {{unpacked(), installPath(), {"dir/one", "two", "three"}}},
                .linksMade = {{installPath("link"), "two"}},
                .foldersMade = {installPath("dir")}};
    }

    void unpack() const
    {
        writeFile(unpacked("dir/one"), "1");
        writeFile(unpacked("two"), "2");
        writeFile(unpacked("three"), "3");
        QDir().mkpath(installPath());
    }

    void move(const QString& path) const
    {
        QDir().mkpath(QFileInfo(installPath(path)).absolutePath());
        ASSERT_TRUE(QFile::rename(unpacked(path), installPath(path)));
    }

    PlaceRoots roots{QStringList{installPath(), devicesPath()}};
};

struct CutCase {
    const char* name;
    // What the step did before it was cut short: the files it moved, in order,
    // and whether it made its link.
    QStringList moved;
    bool linkMade = false;
};

void PrintTo(const CutCase& test, std::ostream* out)
{
    *out << test.name;
}

class ChangeUndoCut : public ChangeUndo, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ChangeUndoCut, PutsBackWhatMovedAndLeavesTheRest)
{
    unpack();
    const QStringList unpackedBefore = treeOf(tempPath("u"));
    for (const QString& path : GetParam().moved)
        move(path);
    if (GetParam().linkMade) {
        ASSERT_TRUE(platform::createSymbolicLink("two", installPath("link")));
    }

    EXPECT_EQ(undoChange(installRecord(), roots), QStringList());
    EXPECT_EQ(treeOf(tempPath("u")), unpackedBefore);
    EXPECT_EQ(treeOf(installPath()), QStringList());
    // Once more finds nothing left to do.
    EXPECT_EQ(undoChange(installRecord(), roots), QStringList());
    EXPECT_EQ(treeOf(tempPath("u")), unpackedBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ChangeUndoCut,
    ::testing::Values(CutCase{.name = "BeforeTheFirstMove", .moved = {}},
                      CutCase{.name = "AfterTheFirstMove", .moved = {"dir/one"}},
                      CutCase{.name = "AfterEveryMove", .moved = {"dir/one", "two", "three"}},
                      CutCase{.name = "AfterTheLink", .moved = {"dir/one", "two", "three"}, .linkMade = true}),
    test::caseName);

// Whatever stood there before the step and never moved is not the step's.
TEST_F(ChangeUndo, LeavesAStrangersFileAndLink)
{
    unpack();
    writeFile(installPath("two"), "theirs");
    ASSERT_TRUE(platform::createSymbolicLink("elsewhere", installPath("link")));
    move("dir/one");

    EXPECT_EQ(undoChange(installRecord(), roots), QStringList());
    EXPECT_EQ(readFile(installPath("two")), "theirs");
    EXPECT_EQ(platform::readSymbolicLink(installPath("link")), "elsewhere");
    EXPECT_EQ(readFile(unpacked("dir/one")), "1");
}

// A device-metadata file went aside for its replacement: both are undone,
// the replacement first, whichever of them happened.
TEST_F(ChangeUndo, BringsBackAReplacedFileAfterItsReplacementWent)
{
    writeFile(unpacked("x.xml"), "new");
    writeFile(devicesPath("x.xml"), "old");
    const ChangeRecord record{.moves = {{devicesPath(), tempPath("replaced"), {"x.xml"}},
                                        {unpacked(), devicesPath(), {"x.xml"}}}};
    ASSERT_TRUE(QDir().mkpath(tempPath("replaced")));
    ASSERT_TRUE(QFile::rename(devicesPath("x.xml"), tempPath("replaced/x.xml")));
    ASSERT_TRUE(QFile::rename(unpacked("x.xml"), devicesPath("x.xml")));

    EXPECT_EQ(undoChange(record, roots), QStringList());
    EXPECT_EQ(readFile(devicesPath("x.xml")), "old");
    EXPECT_EQ(readFile(unpacked("x.xml")), "new");
}

// A removal moved files into staging and took a link away: they come back,
// the link with the target it had.
TEST_F(ChangeUndo, RemakesTheLinksARemovalTookAway)
{
    writeFile(tempPath("uninstalled/InstallDirectory/app/f"), "f");
    const ChangeRecord record{.moves = {{installPath(), tempPath("uninstalled/InstallDirectory"), {"app/f"}}},
                              .linksRemoved = {{installPath("app/current"), "../elsewhere"}}};

    EXPECT_EQ(undoChange(record, roots), QStringList());
    EXPECT_EQ(treeOf(installPath()), (QStringList{"app/", "app/current -> ../elsewhere", "app/f"}));
}

// Recorded before the moves, as the journal records them: only the file that
// moved goes back. Another one put in its place stays, and is a failure;
// one standing where nothing stood before the step is none of its own.
TEST_F(ChangeUndo, MovesBackOnlyTheFileThatMoved)
{
    unpack();
    writeFile(devicesPath("x.xml"), "old");
    ChangeRecord record = installRecord();
    record.moves.prepend({installPath(), tempPath("replaced"), {"two", "three"}});
    record = withOriginIdentities(record);
    for (const QString path : {"dir/one", "two", "three"})
        move(path);
    ASSERT_TRUE(QFile::remove(installPath("two")));
    writeFile(installPath("two"), "another two");
    writeFile(tempPath("replaced/three"), "not the step's");

    const QStringList failures = undoChange(record, roots);
    EXPECT_EQ(failures, QStringList{"\"" + installPath("two") + "\" is not the file that was moved there from \"" +
                                    record.moves[1].from + "/two\""});
    EXPECT_EQ(readFile(installPath("two")), "another two");
    EXPECT_EQ(readFile(unpacked("dir/one")), "1");
    EXPECT_EQ(readFile(unpacked("three")), "3");
    EXPECT_EQ(readFile(tempPath("replaced/three")), "not the step's");
    EXPECT_FALSE(QFileInfo::exists(installPath("three")));
}

// A move to another device copies the file, which gets another identity
// there: such a move is undone as before, without one.
TEST_F(ChangeUndo, AMoveToAnotherDeviceHasNoIdentityToCheck)
{
    QTemporaryDir elsewhere("/dev/shm/zentor-undo-XXXXXX");
    if (!elsewhere.isValid() || platform::deviceFor(elsewhere.filePath("x")) == platform::deviceFor(unpacked("x")))
        GTEST_SKIP() << "no folder on another device";
    unpack();
    const ChangeRecord record =
        withOriginIdentities({.moves = {{unpacked(), elsewhere.path(), {"two"}}, {unpacked(), installPath(), {"three"}}}});
    EXPECT_EQ(record.moves[0].origins.value(0).kind, OriginIdentity::Kind::Unknown);
    EXPECT_EQ(record.moves[1].origins.value(0).kind, OriginIdentity::Kind::File);
    ASSERT_TRUE(QFile::rename(unpacked("two"), elsewhere.filePath("two")));

    EXPECT_EQ(undoChange(record, roots), QStringList());
    EXPECT_EQ(readFile(unpacked("two")), "2");
}

// A link made in place of another (the old version's link the new
// version's replaced) is replaced by the other again, wherever the change
// was cut short, and a replacement cut short leaves nothing beside it; the
// old version's link that was only removed comes back.
TEST_F(ChangeUndo, PutsTheLinksAReplacementTookBack)
{
    const ChangeRecord record{.linksMade = {{installPath("zentor"), "zentor-2"}},
                              .linksRemoved = {{installPath("zentor"), "zentor-1"}, {installPath("extra"), "zentor-1/x"}}};
    const struct {
        const char* name;
        std::function<void()> cut;
    } cases[] = {
        {.name = "before the replacement", .cut = [] {}},
        {.name = "with the new link beside the old",
         .cut = [&] { ASSERT_TRUE(platform::createSymbolicLink("zentor-2", installPath(".zentor-link-Ab12Cd"))); }},
        {.name = "once the new link took the old one's place",
         .cut = [&] { ASSERT_TRUE(platform::replaceSymbolicLink("zentor-2", installPath("zentor"))); }},
        {.name = "once the other old link went",
         .cut =
             [&] {
                 ASSERT_TRUE(platform::replaceSymbolicLink("zentor-2", installPath("zentor")));
                 ASSERT_TRUE(QFile::remove(installPath("extra")));
             }},
        {.name = "with the old link beside the new, undoing",
         .cut =
             [&] {
                 ASSERT_TRUE(platform::replaceSymbolicLink("zentor-2", installPath("zentor")));
                 ASSERT_TRUE(platform::createSymbolicLink("zentor-1", installPath(".zentor-link-Ef34Gh")));
             }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(platform::removeTree(installPath()));
        ASSERT_TRUE(QDir().mkpath(installPath()));
        ASSERT_TRUE(platform::createSymbolicLink("zentor-1", installPath("zentor")));
        ASSERT_TRUE(platform::createSymbolicLink("zentor-1/x", installPath("extra")));
        each.cut();

        EXPECT_EQ(undoChange(record, roots), QStringList());
        EXPECT_EQ(treeOf(installPath()), (QStringList{"extra -> zentor-1/x", "zentor -> zentor-1"}));
    }
}

// Another user swapped a folder that the change passed through for a link
// to a folder of theirs, which holds entries of the same names: undoing
// reaches the change's links, folders and files from the installation's
// roots without following a link, and so changes nothing there. What it
// could not reach is a failure, naming where the way stops, so that the
// change stays to be undone once the folder is back.
TEST_F(ChangeUndo, NeverReachesBeyondALinkPutOnTheWay)
{
    const QString sub = installPath("shared/sub");
    const QString stops = "the way stops at \"" + sub + "\"";
    const struct {
        const char* name;
        ChangeRecord record;
        bool failsThere;
    } cases[] = {
        {.name = "a link it made",
         .record = {.linksMade = {{sub + "/lnk", "../../app"}}},
         .failsThere = true},
        {.name = "an unfinished replacement of a link it made",
         .record = {.linksMade = {{sub + "/lnk", "../../app"}}, .linksRemoved = {{sub + "/lnk", "../../old"}}},
         .failsThere = true},
        {.name = "a link it removed", .record = {.linksRemoved = {{sub + "/new", "../../app"}}}, .failsThere = true},
        {.name = "a folder it made", .record = {.foldersMade = {sub + "/made"}}, .failsThere = false},
        {.name = "a file it moved in",
         .record = {.moves = {{unpacked(), installPath(), {"shared/sub/file"}}}},
         .failsThere = true},
    };
    const QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(installPath("shared")));
    ASSERT_TRUE(platform::createSymbolicLink(outside.path(), sub));
    writeFile(outside.filePath("file"), "theirs");
    ASSERT_TRUE(platform::createSymbolicLink("../../app", outside.filePath("lnk")));
    ASSERT_TRUE(platform::createSymbolicLink("../../app", outside.filePath(".zentor-link-AbC123")));
    ASSERT_TRUE(QDir().mkpath(outside.filePath("made")));
    const QStringList theirs = treeOf(outside.path());
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);

        const QStringList failures = undoChange(each.record, roots);

        EXPECT_EQ(treeOf(outside.path()), theirs);
        EXPECT_EQ(failures.isEmpty(), !each.failsThere);
        for (const QString& failure : failures)
            EXPECT_TRUE(failure.contains(stops)) << failure.toStdString();
    }
}

// The temporary folder the files moved in from is gone (a reboot emptied
// it): each file that moved in goes, known by its identity, unless it stood
// there before the changes being undone; one whose identity is unknown
// stays, and is told. Undone without that judgement, the files stay, as
// failures for the recovery that can judge.
TEST_F(ChangeUndo, TakesAwayWhatMovedInFromAFolderThatIsGone)
{
    const struct {
        const char* name;
        bool identities;
        bool stoodThere;
        QStringList left;
        qsizetype toldOf;
    } cases[] = {
        {.name = "known", .identities = true, .stoodThere = false, .left = {}, .toldOf = 0},
        {.name = "home before the change", .identities = true, .stoodThere = true, .left = {"dir/", "dir/one", "two"},
         .toldOf = 0},
        {.name = "of unknown identity", .identities = false, .stoodThere = false, .left = {"dir/", "dir/one", "two"},
         .toldOf = 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(platform::removeTree(tempPath("u")));
        ASSERT_TRUE(platform::removeTree(installPath()));
        unpack();
        const ChangeRecord record = each.identities ? withOriginIdentities(installRecord()) : installRecord();
        move("dir/one");
        move("two");
        ASSERT_TRUE(platform::removeTree(tempPath("u")));
        QStringList asked;
        const StoodThereFirst stoodThere = [&](const QString& place, const platform::FileIdentity& file) {
            EXPECT_EQ(platform::fileIdentity(place), file);
            asked.append(QDir(installPath()).relativeFilePath(place));
            return each.stoodThere;
        };

        const Undoing undoing = undoChangeAsFarAsItGoes(record, roots, stoodThere);
        EXPECT_EQ(undoing.failures, QStringList());
        EXPECT_EQ(treeOf(installPath()), each.left);
        ASSERT_EQ(undoing.beyondReach.size(), each.toldOf);
        if (each.toldOf > 0) {
            EXPECT_EQ(undoing.beyondReach[0], "what was moved into \"" + installPath() + "\" from \"" + unpacked() +
                                                  "\", which is gone, cannot be told from other files and stays: \"" +
                                                  installPath("two") + "\", \"" + installPath("dir/one") + "\"");
        }
        EXPECT_EQ(asked, each.identities ? (QStringList{"two", "dir/one"}) : QStringList());
    }
    ASSERT_TRUE(platform::removeTree(installPath()));
    unpack();
    const ChangeRecord record = withOriginIdentities(installRecord());
    move("two");
    ASSERT_TRUE(platform::removeTree(tempPath("u")));
    EXPECT_EQ(undoChange(record, roots),
              QStringList{"cannot move \"" + installPath("two") + "\" back to \"" + unpacked() + "\", which is gone"});
    EXPECT_EQ(readFile(installPath("two")), "2");
}

// The folder a removal moved files into is gone: what moved there cannot
// come back, and is told; what never moved stays where it is.
TEST_F(ChangeUndo, TellsWhatMovedIntoAFolderThatIsGone)
{
    writeFile(installPath("app/f"), "f");
    writeFile(installPath("app/g"), "g");
    const ChangeRecord record = withOriginIdentities(
        {.moves = {{installPath(), tempPath("aside/InstallDirectory"), {"app/g", "app/f"}}}});
    writeFile(tempPath("aside/InstallDirectory/app/x"), "");
    ASSERT_TRUE(QFile::rename(installPath("app/g"), tempPath("aside/InstallDirectory/app/g")));
    ASSERT_TRUE(platform::removeTree(tempPath("aside")));

    const Undoing undoing = undoChangeAsFarAsItGoes(record, roots, [](const QString&, const platform::FileIdentity&) {
        return false;
    });
    EXPECT_EQ(undoing.failures, QStringList());
    EXPECT_EQ(undoing.beyondReach, QStringList{"what was moved from \"" + installPath() + "\" into \"" +
                                               tempPath("aside/InstallDirectory") +
                                               "\" cannot be put back, since \"" + tempPath("aside/InstallDirectory") +
                                               "\" is gone, and what it held with it: \"" + installPath("app/g") + "\""});
    EXPECT_EQ(readFile(installPath("app/f")), "f");
}

// What a removal moved out of the installation into a folder of the
// program's own is the only copy of the old files: it is never taken away.
// Where the folder it came from is gone, it stays where it lies, as a
// failure that keeps the change open and names that place. Where the folder
// it went to is gone because the installation moved, taking its own folder
// of moved-aside files along, the file is found there by its identity: it
// goes back where its origin is still there, and stays there where not. A
// file of another identity at that place is not known as the one that
// moved, and stays as well; only where nothing is there is it lost.
TEST_F(ChangeUndo, KeepsUndoDataThatCannotGoBack)
{
    const QString old = tempPath("old");
    const QString moved = tempPath("new");
    const QString store = tempPath("store");
    const QString aside = tempPath("aside");
    const struct {
        const char* name;
        // Where the file came from, and the folder it went to.
        QString from;
        QString to;
        // After the move: the installation moved from old to new, or the
        // folder the file came from removed.
        bool installationMoved;
        bool otherFileThere;
        // Where the file is afterwards, and the failure that names it.
        QString lies;
        QString failure = {};
        bool lost = false;
    } cases[] = {
        {.name = "its folder gone", .from = store, .to = aside, .installationMoved = false, .otherFileThere = false,
         .lies = aside + "/app/f",
         .failure = "what was moved from \"" + store + "\" into \"" + aside + "\" cannot go back, since \"" + store +
                    "\" is gone: it is kept in \"" + aside + "\", to be taken from there by hand, or put back by a "
                    "later run once \"" + store + "\" is there again: \"" + aside + "/app/f\""},
        {.name = "the installation moved from its folder", .from = old,
         .to = old + "/tmp/uninstalled/InstallDirectory", .installationMoved = true, .otherFileThere = false,
         .lies = moved + "/tmp/uninstalled/InstallDirectory/app/f",
         .failure = "what was moved from \"" + old + "\" into \"" + old + "/tmp/uninstalled/InstallDirectory"
                    "\" cannot go back, since \"" + old + "\" is gone: it is kept in \"" + moved +
                    "/tmp/uninstalled/InstallDirectory\", to be taken from there by hand, or put back by a later run "
                    "once \"" + old + "\" is there again: \"" + moved + "/tmp/uninstalled/InstallDirectory/app/f\""},
        {.name = "the installation moved, its folder there", .from = store,
         .to = old + "/tmp/uninstalled/WindowsDevicesMetadata", .installationMoved = true, .otherFileThere = false,
         .lies = store + "/app/f"},
        {.name = "another file where the installation moved", .from = store,
         .to = old + "/tmp/uninstalled/WindowsDevicesMetadata", .installationMoved = true, .otherFileThere = true,
         .lies = moved + "/tmp/uninstalled/WindowsDevicesMetadata/app/f",
         .failure = "what was moved from \"" + store + "\" into \"" + old + "/tmp/uninstalled/WindowsDevicesMetadata\", "
                    "which is gone, may be what lies in \"" + moved + "/tmp/uninstalled/WindowsDevicesMetadata\", where "
                    "it is kept, to be taken from there by hand: \"" + moved + "/tmp/uninstalled/WindowsDevicesMetadata"
                    "/app/f\""},
        {.name = "nothing where the installation moved", .from = store,
         .to = old + "/tmp/uninstalled/WindowsDevicesMetadata", .installationMoved = true, .otherFileThere = false,
         .lies = moved + "/taken", .lost = true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        for (const QString& folder : {old, moved, store, aside})
            ASSERT_TRUE(platform::removeTree(folder));
        writeFile(each.from + "/app/f", "old f");
        writeFile(old + "/" + types::registryFileName(), "");
        const ChangeRecord record = withOriginIdentities({.moves = {{each.from, each.to, {"app/f"}}}});
        QDir().mkpath(each.to + "/app");
        ASSERT_TRUE(QFile::rename(each.from + "/app/f", each.to + "/app/f"));
        if (each.installationMoved)
            ASSERT_TRUE(QFile::rename(old, moved));
        else
            ASSERT_TRUE(platform::removeTree(each.from));
        if (each.lost) {
            ASSERT_TRUE(QFile::rename(moved + "/tmp/uninstalled/WindowsDevicesMetadata/app/f", each.lies));
        }
        // Made while the moved file still stands, so that it cannot get its number.
        if (each.otherFileThere) {
            writeFile(each.lies + ".other", "old f");
            ASSERT_EQ(::rename(QFile::encodeName(each.lies + ".other").constData(),
                               QFile::encodeName(each.lies).constData()),
                      0);
        }
        PlaceRoots installation(each.installationMoved ? moved : old, undoTestLog());

        const Undoing undoing =
            undoChangeAsFarAsItGoes(record, installation, [](const QString&, const platform::FileIdentity&) {
                return false;
            });
        EXPECT_EQ(undoing.failures, each.failure.isEmpty() ? QStringList() : QStringList(each.failure));
        EXPECT_EQ(undoing.beyondReach.size(), each.lost ? 1 : 0);
        EXPECT_EQ(readFile(each.lies), "old f");
    }
}

// Where the installation lay before it was moved, below none of its roots
// now, nothing is made or removed: a link that the change removed there is
// told as beyond reach, and one that it made is passed by.
TEST_F(ChangeUndo, MakesNoLinkInAFolderThatIsGone)
{
    const QString gone = tempPath("gone");
    const ChangeRecord record{.linksMade = {{gone + "/made", "x"}}, .linksRemoved = {{gone + "/removed", "y"}}};

    const Undoing undoing = undoChangeAsFarAsItGoes(record, roots, {});
    EXPECT_EQ(undoing.failures, QStringList());
    EXPECT_EQ(undoing.beyondReach,
              QStringList{"the link \"" + gone + "/removed\" cannot be made again, since \"" + gone + "\" is gone"});
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST_F(ChangeUndo, SaysWhatCannotGoBack)
{
    unpack();
    move("two");
    // The folder the file came from is a file now.
    ASSERT_TRUE(QFile::remove(unpacked("dir/one")));
    ASSERT_TRUE(QDir(unpacked()).rmdir("dir"));
    writeFile(unpacked("dir"), "in the way");
    move("three");
    writeFile(installPath("dir/one"), "moved");

    const QStringList failures = undoChange(installRecord(), roots);
    ASSERT_EQ(failures.size(), 1) << failures.join('\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith("cannot move \"" + installPath("dir/one") + "\" back")) << failures[0].toStdString();
    EXPECT_EQ(readFile(unpacked("two")), "2");
}

} // namespace
} // namespace zentor::step
