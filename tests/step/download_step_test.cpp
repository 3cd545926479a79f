/*
 * Tests a download step that fetches package files from a loopback HTTP server into one download
 * folder and reports through its downloaded, error, progress and finished signals. StepEvents
 * records every signal in order and keeps progress per package apart, and the fixture builds the
 * step on a temporary folder. A pass ends with a single finished signal once no download runs,
 * whether the downloads succeed, fail on the network, fail at once because no file can be opened,
 * or are aborted. Other tests cover how the local name comes from the URL, how conflicting
 * requests in one pass are refused, and how part files and whatever already stands at the target
 * path are treated. The rest check percentages computed from 64-bit counts and the debug log.
 */
#include "event_wait.h"
#include "step_fixture.h"
#include "step_printers.h"

#include "loopback_server.h"
#include "message_capture.h"

#include "platform/temporary_mark.h"
#include "step/download_step.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::test {
namespace {

using step::DownloadStep;
using Error = DownloadStep::Error;

// The bytes cycle through 23 values starting at seed, so with 'a' they run 'a' to 'w' and start
// again. A body cut or shifted anywhere therefore compares unequal.
QByteArray bodyOf(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 23);
    return bytes;
}

// Gives an empty array when the file cannot be opened.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything the step says, in order, as "downloaded a", "error a FileError"
// and "finished"; progress apart, by name.
class StepEvents : public QObject {
public:
    // The connections exist before any download starts, so signals emitted inside download()
    // itself are recorded too.
    explicit StepEvents(DownloadStep& step)
    {
        connect(&step, &DownloadStep::downloaded, this,
                [this](const PackageName& name) { events << QStringLiteral("downloaded ") + name; });
        connect(&step, &DownloadStep::error, this, [this](const PackageName& name, Error code) {
            // The error code is recorded by its enum key, so Error::FileError is written as
            // "FileError".
            events << QStringLiteral("error %1 %2").arg(name, QMetaEnum::fromType<Error>().valueToKey(int(code)));
        });
        connect(&step, &DownloadStep::finished, this, [this] { events << QStringLiteral("finished"); });
        connect(&step, &DownloadStep::progress, this,
                [this](const PackageName& name, int percent) { progress[name].append(percent); });
    }

    // True once "finished" has been recorded; the tests then compare the whole ordered list.
    bool waitForFinished() { return waitUntil([this] { return events.contains(QStringLiteral("finished")); }); }

    QStringList events;
    QMap<QString, QList<int>> progress;
};

class DownloadStepTest : public ::testing::Test {
protected:
    // The download folder sits inside the temporary directory, so a name that escaped it would
    // land beside it; the traversal case checks exactly that spot.
    QString downloadDir() const { return temporary.filePath(QStringLiteral("download")); }
    QString localFile(const QString& name) const { return QDir(downloadDir()).absoluteFilePath(name); }

    void download(const QString& name, const QUrl& url) { step.download(PackageName(name), url); }

    bool waitForRequests(const QString& path, int count)
    {
        return waitUntil([&] { return server.requestCount(path) >= count; });
    }

    // Members are built in declaration order: the temporary directory exists before the step takes
    // its path, and recorded connects to the step right after the step is built.
    QTemporaryDir temporary;
    LoopbackServer server;
    DownloadStep step{QDir(downloadDir()), nullptr};
    StepEvents recorded{step};
};

TEST_F(DownloadStepTest, TwoAtOnceArriveWhole)
{
    // The large body runs alongside the small one; its progress must end at 100 and never go down.
    const QByteArray large = bodyOf(300000, 'a');
    server.serveBytes("/repo/large_1.0_any.zentor", large);
    server.serveBytes("/repo/small_1.0_any.zentor", "small");
    EXPECT_FALSE(step.isWorking());

    download("large", server.url("/repo/large_1.0_any.zentor"));
    download("small", server.url("/repo/small_1.0_any.zentor"));
    EXPECT_TRUE(step.isWorking());
    ASSERT_TRUE(recorded.waitForFinished());

    EXPECT_FALSE(step.isWorking());
    // One downloaded entry per package plus a single finished: two downloads in one pass end it
    // once.
    EXPECT_EQ(recorded.events.size(), 3);
    EXPECT_TRUE(recorded.events.contains("downloaded large"));
    EXPECT_TRUE(recorded.events.contains("downloaded small"));
    EXPECT_EQ(recorded.events.last(), "finished");
    EXPECT_EQ(step.filePath(PackageName("large")), localFile("large_1.0_any.zentor"));
    EXPECT_EQ(contentsOf(step.filePath(PackageName("large"))), large);
    EXPECT_EQ(contentsOf(step.filePath(PackageName("small"))), "small");
    const QList<int> largeProgress = recorded.progress.value("large");
    ASSERT_FALSE(largeProgress.isEmpty());
    EXPECT_EQ(largeProgress.last(), 100);
    EXPECT_TRUE(std::is_sorted(largeProgress.begin(), largeProgress.end()));
}

// A download that fails after it started leaves no file but keeps its path.
TEST_F(DownloadStepTest, FailedDownloadsLeaveNoFile)
{
    const struct {
        const char* path;
        HttpResponse response;
    } cases[] = {
        {.path = "/repo/missing.zentor", .response = HttpResponse::withStatus(404, "not found")},
        {.path = "/repo/cut.zentor", .response = HttpResponse::droppedMidBody(bodyOf(100000, 'c'), 5000)},
    };
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.path);
        recorded.events.clear();
        server.script(failing.path, {failing.response});
        download("pkg", server.url(failing.path));
        ASSERT_TRUE(recorded.waitForFinished());

        // A 404 and a body cut partway both count as DownloadError. No partial file stays at the
        // local path, yet filePath still gives the path derived from the URL.
        EXPECT_EQ(recorded.events, QStringList({"error pkg DownloadError", "finished"}));
        const QString expectedPath = localFile(QFileInfo(failing.path).fileName());
        EXPECT_EQ(step.filePath(PackageName("pkg")), expectedPath);
        EXPECT_FALSE(QFile::exists(expectedPath));
        EXPECT_FALSE(step.isWorking());
    }
}

// The file name comes from the decoded last path segment only.
TEST_F(DownloadStepTest, LocalFileIsTheDecodedLastSegmentInsideTheDirectory)
{
    const struct {
        const char* urlPath;
        const char* servedPath;
        const char* localName;
    } cases[] = {
        {.urlPath = "/repo/my%20pkg_1.0_any.zentor", .servedPath = "/repo/my pkg_1.0_any.zentor",
         .localName = "my pkg_1.0_any.zentor"},
        {.urlPath = "/repo/..%2F..%2Fescape.zentor", .servedPath = "/repo/../../escape.zentor",
         .localName = "escape.zentor"},
        {.urlPath = "/repo/pkg.zentor?token=1#part", .servedPath = "/repo/pkg.zentor", .localName = "pkg.zentor"},
    };
    // %2F decodes to '/', so "..%2F..%2Fescape.zentor" becomes "../../escape.zentor", and only its
    // file name "escape.zentor" is used inside the folder. %20 becomes a blank, and the query and
    // fragment play no part in the name.
    for (const auto& named : cases) {
        SCOPED_TRACE(named.urlPath);
        recorded.events.clear();
        server.serveBytes(named.servedPath, named.localName);
        download("pkg", server.url(named.urlPath));
        ASSERT_TRUE(recorded.waitForFinished());

        EXPECT_EQ(recorded.events, QStringList({"downloaded pkg", "finished"}));
        EXPECT_EQ(step.filePath(PackageName("pkg")), localFile(named.localName));
        EXPECT_EQ(contentsOf(localFile(named.localName)), named.localName);
    }
    // Three distinct files were saved, and nothing was written beside the download folder.
    EXPECT_EQ(QDir(downloadDir()).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QFile::exists(temporary.filePath("escape.zentor")));
}

// An unopenable file is reported inside download(); the end of the pass still
// comes, from the event loop.
TEST_F(DownloadStepTest, UnopenableFileAloneReportsBeforeReturningAndFinishesLater)
{
    // "/repo/" has an empty last segment and "/repo/.." names a parent, so neither gives a file
    // name.
    for (const char* path : {"/repo/", "/repo/.."}) {
        SCOPED_TRACE(path);
        recorded.events.clear();
        download("pkg", server.url(path));

        // The FileError is already recorded when download() returns, and no request reached the
        // server.
        EXPECT_EQ(recorded.events, QStringList({"error pkg FileError"}));
        // The step counts as working until finished arrives from the event loop.
        EXPECT_TRUE(step.isWorking());
        ASSERT_TRUE(recorded.waitForFinished());
        EXPECT_EQ(recorded.events, QStringList({"error pkg FileError", "finished"}));
        EXPECT_FALSE(step.isWorking());
        // A request refused before it starts has no file path.
        EXPECT_EQ(step.filePath(PackageName("pkg")), QString());
        EXPECT_EQ(server.requestCount(path), 0);
    }
}

TEST_F(DownloadStepTest, UnopenableFileFirstInAPassEndsWithTheLastRunningDownload)
{
    server.serveBytes("/repo/good.zentor", "good");
    download("bad", server.url("/repo/"));
    download("good", server.url("/repo/good.zentor"));
    // The bad request reports at once but does not end the pass; the pass ends when the good
    // download completes.
    EXPECT_EQ(recorded.events, QStringList({"error bad FileError"}));
    ASSERT_TRUE(recorded.waitForFinished());

    EXPECT_EQ(recorded.events, QStringList({"error bad FileError", "downloaded good", "finished"}));
    // Nothing more: the failed start does not end the pass a second time.
    server.serveBytes("/repo/later.zentor", "later");
    recorded.events.clear();
    // A new pass right after shows that the earlier failed start left no second finished pending.
    download("later", server.url("/repo/later.zentor"));
    ASSERT_TRUE(recorded.waitForFinished());
    EXPECT_EQ(recorded.events, QStringList({"downloaded later", "finished"}));
}

// The package operation aborts its preparing steps from the error handler,
// inside download(); the pass must still end exactly once.
TEST_F(DownloadStepTest, AbortFromTheErrorHandlerStillEndsThePassOnce)
{
    // The stalled response keeps the transfer open, so it is still running when the bad request
    // fails.
    server.script("/repo/stalled.zentor", {HttpResponse::stalled(bodyOf(10000, 's'), 100)});
    // The abort runs inside download("bad"), from the error slot, while the stalled download is in
    // flight.
    QObject::connect(&step, &DownloadStep::error, &step, [this] { step.abort(); });

    download("stalled", server.url("/repo/stalled.zentor"));
    download("bad", server.url("/repo/"));
    // The abort already made the step idle; the stalled download's Aborted error still comes from
    // the event loop.
    EXPECT_FALSE(step.isWorking());
    ASSERT_TRUE(recorded.waitForFinished());
    // The bad request's error comes first, then the stalled download's Aborted, then exactly one
    // finished.
    EXPECT_EQ(recorded.events, QStringList({"error bad FileError", "error stalled Aborted", "finished"}));

    recorded.events.clear();
    // A lone unopenable request afterwards still gets its own finished, so the abort left nothing
    // behind.
    download("alone", server.url("/repo/"));
    ASSERT_TRUE(recorded.waitForFinished());
    EXPECT_EQ(recorded.events, QStringList({"error alone FileError", "finished"}));
    EXPECT_FALSE(step.isWorking());
}

TEST_F(DownloadStepTest, AbortEndsThreeStalledDownloads)
{
    // Abort while idle emits nothing, which the event counts below depend on.
    step.abort(); // idle: nothing happens
    const QStringList names{"a", "b", "c"};
    for (const QString& name : names) {
        server.script("/repo/" + name + ".zentor", {HttpResponse::stalled(bodyOf(50000, 'x'), 1000)});
        download(name, server.url("/repo/" + name + ".zentor"));
    }
    // Waits until the server has seen each request, so the abort hits three transfers in flight.
    for (const QString& name : names)
        ASSERT_TRUE(waitForRequests("/repo/" + name + ".zentor", 1));
    ASSERT_TRUE(recorded.events.isEmpty());

    step.abort();
    EXPECT_FALSE(step.isWorking());
    EXPECT_TRUE(recorded.events.isEmpty()); // the cancelled downloads report from the event loop
    ASSERT_TRUE(recorded.waitForFinished());

    // Three Aborted errors plus one finished.
    EXPECT_EQ(recorded.events.size(), 4);
    for (const QString& name : names) {
        EXPECT_TRUE(recorded.events.contains("error " + name + " Aborted")) << name.toStdString();
        EXPECT_FALSE(QFile::exists(localFile(name + ".zentor")));
        // Aborted downloads keep their derived path even though no file exists there.
        EXPECT_EQ(step.filePath(PackageName(name)), localFile(name + ".zentor"));
    }
    EXPECT_EQ(recorded.events.last(), "finished");
    // A second abort after the pass has ended adds no event.
    step.abort();
    EXPECT_EQ(recorded.events.size(), 4);

    // The step keeps no aborted state: the next batch runs as usual.
    server.serveBytes("/repo/next.zentor", "next");
    download("next", server.url("/repo/next.zentor"));
    ASSERT_TRUE(waitUntil([&] { return recorded.events.size() == 6; }));
    EXPECT_EQ(recorded.events.mid(4), QStringList({"downloaded next", "finished"}));
}

// A running download keeps its file and its operation whatever else is asked
// for: the very same request is ignored, any other is refused, naming the
// download it would share its URL, name or file with.
TEST_F(DownloadStepTest, RepeatedRequestsLeaveTheRunningDownloadAlone)
{
    const QByteArray body = bodyOf(8000, 'r');
    // The body is trickled so that the first download is still running while every repeat below is
    // made.
    server.script("/repo/a.zentor", {HttpResponse::trickled(body, 2000, 20)});
    server.serveBytes("/repo/other.zentor", "other");
    server.serveBytes("/mirror/a.zentor", "mirror");
    download("a", server.url("/repo/a.zentor"));
    // The running URL as text, used to build the expected failure reasons.
    const QString running = server.url("/repo/a.zentor").toString();

    const struct {
        const char* name;
        const char* path;
        const char* expected; // nothing when ignored
        QString reason{};
    } repeats[] = {
        {.name = "a", .path = "/repo/a.zentor", .expected = nullptr},
        {.name = "b", .path = "/repo/a.zentor", .expected = "error b FileError",
         .reason = "Cannot save " + running + ": another download of this run fetches it, for 'a'"},
        {.name = "a", .path = "/repo/other.zentor", .expected = "error a FileError",
         .reason = "Cannot save " + server.url("/repo/other.zentor").toString() + ": 'a' is downloaded from " + running
                   + " in this run"},
        {.name = "c", .path = "/mirror/a.zentor", .expected = "error c FileError",
         .reason = "Cannot save " + server.url("/mirror/a.zentor").toString()
                   + ": \"a.zentor\" is saved by another download of this run, from " + running},
    };
    // The very same name and URL are ignored silently. Another name for the same URL, the same
    // name for another URL, or another URL whose last segment gives the same file name are refused
    // at once with FileError and a reason naming the running download.
    for (const auto& repeat : repeats) {
        SCOPED_TRACE(repeat.name + std::string(" ") + repeat.path);
        recorded.events.clear();
        download(repeat.name, server.url(repeat.path));
        EXPECT_EQ(recorded.events, repeat.expected ? QStringList{repeat.expected} : QStringList());
        if (repeat.expected) {
            EXPECT_EQ(step.failureReason(PackageName(repeat.name)), repeat.reason);
        }
    }
    recorded.events.clear();
    ASSERT_TRUE(recorded.waitForFinished());

    EXPECT_EQ(recorded.events, QStringList({"downloaded a", "finished"}));
    EXPECT_EQ(contentsOf(step.filePath(PackageName("a"))), body);
    // Only the first request reached the server; the refused repeats made none.
    EXPECT_EQ(server.requestCount("/repo/a.zentor"), 1);
    EXPECT_EQ(server.requestCount("/repo/other.zentor"), 0);
    EXPECT_EQ(server.requestCount("/mirror/a.zentor"), 0);
    // Names that were refused get no file path.
    EXPECT_EQ(step.filePath(PackageName("b")), QString());
    EXPECT_EQ(step.filePath(PackageName("c")), QString());
}

// A running download writes its part file; nothing stands under the file's
// own name until it is whole.
TEST_F(DownloadStepTest, DestroyingTheStepRemovesPartialFiles)
{
    server.script("/repo/stalled.zentor", {HttpResponse::stalled(bodyOf(10000, 's'), 100)});
    auto running = std::make_unique<DownloadStep>(QDir(downloadDir()), nullptr);
    running->download(PackageName("stalled"), server.url("/repo/stalled.zentor"));
    ASSERT_TRUE(waitForRequests("/repo/stalled.zentor", 1));
    // The part file is hidden in the download folder: a dot, the file name, 16 hexadecimal digits
    // and ".part".
    const QString part = running->partPathFor(localFile("stalled.zentor"));
    EXPECT_TRUE(QRegularExpression("^\\.stalled\\.zentor\\.[0-9a-f]{16}\\.part$")
                    .match(QFileInfo(part).fileName())
                    .hasMatch())
        << part.toStdString();
    EXPECT_EQ(QFileInfo(part).path(), downloadDir());
    EXPECT_TRUE(QFile::exists(part));
    // While the transfer runs, only the part file exists; the final name appears only once the
    // file is whole.
    EXPECT_FALSE(QFileInfo::exists(localFile("stalled.zentor")));

    // Destroying the step in mid-transfer removes the part file, leaving the folder empty.
    running.reset();
    EXPECT_EQ(QDir(downloadDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}

// The part file that a killed run left behind bears the mark of the
// program's temporaries and holds no lock: the next download of the file
// removes it. One that another run holds, which only its owner may open, is
// left to it, and the request fails naming the process that holds it. A lock
// on one that others may open (an earlier version's, killed as it took its
// name) proves no run at work: it goes too. A file without the mark is the
// user's, whatever its name.
TEST_F(DownloadStepTest, OnlyAMarkedPartFileThatNoRunHoldsGoes)
{
    server.serveBytes("/repo/pkg.zentor", "new");
    // A part name shaped like the ones the step makes, for a file left by another run.
    const QString killed = localFile(".pkg.zentor.0123456789abcdef.part");
    // One name lacks the 16 digits, and the other has them but never gets the mark. Both must keep
    // "half" in every case.
    const QStringList users{localFile(".pkg.zentor.part"), localFile(".pkg.zentor.fedcba9876543210.part")};
    const struct {
        const char* what;
        mode_t mode;
        bool held;
        bool stays;
    } cases[] = {
        {.what = "left by a killed run", .mode = 0600, .held = false, .stays = false},
        {.what = "held by another run", .mode = 0600, .held = true, .stays = true},
        {.what = "open to others and held", .mode = 0644, .held = true, .stays = false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        recorded.events.clear();
        QFile::remove(localFile("pkg.zentor"));
        for (const QString& path : users + QStringList{killed})
            writeFile(path, "half");
        QFile leftover(killed);
        ASSERT_TRUE(leftover.open(QIODevice::ReadOnly));
        // Marks the leftover as one of the program's temporaries, under its own file name.
        ASSERT_TRUE(platform::markAsTemporary(leftover.handle(), QFile::encodeName(QFileInfo(killed).fileName()))
                        .has_value());
        // 0600 lets only the owner open the file; 0644 lets others open it too, which decides
        // whether a held lock keeps it.
        ASSERT_EQ(::fchmod(leftover.handle(), each.mode), 0);
        if (each.held) {
            // LOCK_NB makes the lock fail at once instead of waiting; the open handle keeps
            // holding it until close().
            ASSERT_EQ(::flock(leftover.handle(), LOCK_EX | LOCK_NB), 0);
        }

        download("pkg", server.url("/repo/pkg.zentor"));
        ASSERT_TRUE(recorded.waitForFinished());

        if (each.stays) {
            EXPECT_EQ(recorded.events, QStringList({"error pkg FileError", "finished"}));
            // The reason names this process, because the test itself holds the lock.
            EXPECT_EQ(step.failureReason(PackageName("pkg")),
                      QString("Cannot write \"%1\": another run is downloading it (process %2 holds "
                              "\".pkg.zentor.0123456789abcdef.part\")")
                          .arg(localFile("pkg.zentor"), QString::number(::getpid())));
            EXPECT_EQ(contentsOf(killed), "half");
            EXPECT_FALSE(QFileInfo::exists(localFile("pkg.zentor")));
        } else {
            EXPECT_EQ(recorded.events, QStringList({"downloaded pkg", "finished"}));
            EXPECT_EQ(contentsOf(localFile("pkg.zentor")), "new");
            EXPECT_FALSE(QFileInfo::exists(killed));
        }
        for (const QString& path : users)
            EXPECT_EQ(contentsOf(path), "half") << path.toStdString();
        // Closing drops the lock before the file is removed for the next case.
        leftover.close();
        QFile::remove(killed);
    }
}

// Earlier versions moved the user's file aside as ".<name>.kept-XXXXXX"
// while they downloaded, and a kill left it there: the next download puts it
// back where nothing stands at its name, and leaves it otherwise. A folder
// of such a name is none that they kept.
TEST_F(DownloadStepTest, AFileThatEarlierVersionsKeptAsideGoesBackToItsName)
{
    // Two 404 responses, one per case, so the download always fails and only the treatment of the
    // kept file is tested.
    server.script("/repo/pkg.zentor", {HttpResponse::withStatus(404), HttpResponse::withStatus(404)});
    const QString kept = localFile(".pkg.zentor.kept-a1B2c3");
    const struct {
        const char* standing;
        QByteArray atTheName;
        QStringList left;
    } cases[] = {
        {.standing = "nothing", .atTheName = {}, .left = {".pkg.zentor.kept-000000", "pkg.zentor"}},
        {.standing = "a file",
         .atTheName = "cut",
         .left = {".pkg.zentor.kept-000000", ".pkg.zentor.kept-a1B2c3", "pkg.zentor"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.standing);
        // Each case starts from an empty folder.
        QDir(downloadDir()).removeRecursively();
        // A folder with a kept-aside name, which must stay untouched.
        QDir().mkpath(localFile(".pkg.zentor.kept-000000"));
        QFile user(kept);
        ASSERT_TRUE(user.open(QIODevice::WriteOnly) && user.write("mine") == 4);
        user.close();
        // A null atTheName means nothing stands at the name; otherwise the three bytes "cut" are
        // written there.
        if (!each.atTheName.isNull()) {
            QFile standing(localFile("pkg.zentor"));
            ASSERT_TRUE(standing.open(QIODevice::WriteOnly) && standing.write(each.atTheName) == 3);
        }
        recorded.events.clear();

        download("pkg", server.url("/repo/pkg.zentor"));
        ASSERT_TRUE(recorded.waitForFinished());

        EXPECT_EQ(recorded.events, QStringList({"error pkg DownloadError", "finished"}));
        // With nothing at the name the kept file moves back to pkg.zentor; with a file there, it
        // stays under its kept name.
        EXPECT_EQ(QDir(downloadDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  each.left);
        EXPECT_EQ(contentsOf(localFile("pkg.zentor")), each.atTheName.isNull() ? "mine" : each.atTheName);
    }
    EXPECT_EQ(contentsOf(kept), "mine");
}

// A file of the download's name, or a link, may stand where it goes (the
// user's working directory): only a download that succeeds replaces it, and
// a link is replaced, never written through.
TEST_F(DownloadStepTest, WhatStoodAtTheLocalPathGoesOnlyWhenTheDownloadSucceeds)
{
    // A file outside the download folder that the link cases point at; its content must stay
    // "theirs" in every case.
    const QString outside = temporary.filePath("outside.txt");
    const struct {
        const char* label;
        bool link;
        HttpResponse response;
        const char* event;
    } cases[] = {
        {.label = "file, succeeding", .link = false, .response = HttpResponse::ok("new"), .event = "downloaded pkg"},
        {.label = "file, failing", .link = false, .response = HttpResponse::withStatus(404),
         .event = "error pkg DownloadError"},
        {.label = "file, cut", .link = false, .response = HttpResponse::droppedMidBody(bodyOf(100000, 'c'), 5000),
         .event = "error pkg DownloadError"},
        {.label = "link, succeeding", .link = true, .response = HttpResponse::ok("new"), .event = "downloaded pkg"},
        {.label = "link, failing", .link = true, .response = HttpResponse::withStatus(404),
         .event = "error pkg DownloadError"},
    };
    for (const auto& standing : cases) {
        SCOPED_TRACE(standing.label);
        // Only a successful download may replace what stands at the local path.
        const bool succeeds = QString(standing.event).startsWith("downloaded");
        QFile::remove(localFile("pkg.zentor"));
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly) && target.write("theirs") == 6);
        target.close();
        if (standing.link)
            ASSERT_TRUE(QFile::link(outside, localFile("pkg.zentor")));
        else
            ASSERT_TRUE(QFile::copy(outside, localFile("pkg.zentor")));
        recorded.events.clear();
        server.script("/repo/pkg.zentor", {standing.response});

        download("pkg", server.url("/repo/pkg.zentor"));
        ASSERT_TRUE(recorded.waitForFinished());

        EXPECT_EQ(recorded.events, QStringList({standing.event, "finished"}));
        EXPECT_EQ(contentsOf(outside), "theirs");
        const QFileInfo local(localFile("pkg.zentor"));
        // A link is left as a link only when the download failed; a success puts a regular file in
        // its place.
        EXPECT_EQ(local.isSymLink(), standing.link && !succeeds);
        EXPECT_EQ(contentsOf(local.filePath()), succeeds ? "new" : "theirs");
        // No part file or other leftover remains beside pkg.zentor.
        EXPECT_EQ(QDir(downloadDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"pkg.zentor"});
    }
}

TEST_F(DownloadStepTest, AnAbortedOrDroppedDownloadLeavesWhatStandsAtItsPath)
{
    // Covers both ways a running download can stop: abort() and destroying the step.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "aborted");
        QFile mine(localFile("stalled.zentor"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4);
        mine.close();
        server.script("/repo/stalled.zentor", {HttpResponse::stalled(bodyOf(10000, 's'), 100)});
        // Request counts add up across cases, so the wait below compares with the count before
        // this case.
        const int requests = server.requestCount("/repo/stalled.zentor");
        auto running = std::make_unique<DownloadStep>(QDir(downloadDir()), nullptr);
        StepEvents events(*running);
        running->download(PackageName("stalled"), server.url("/repo/stalled.zentor"));
        ASSERT_TRUE(waitForRequests("/repo/stalled.zentor", requests + 1));
        // The user's file is untouched while the download runs.
        EXPECT_EQ(contentsOf(localFile("stalled.zentor")), "mine");

        if (destroyed) {
            running.reset();
        } else {
            running->abort();
            ASSERT_TRUE(events.waitForFinished());
        }
        // Whichever way the download stopped, the user's file keeps its content and is the only
        // entry left.
        EXPECT_EQ(contentsOf(localFile("stalled.zentor")), "mine");
        EXPECT_EQ(QDir(downloadDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"stalled.zentor"});
    }
}

TEST(DownloadPercent, ComesFromTheFullCounts)
{
    constexpr quint64 GiB = 1ULL << 30;
    // As a total, the largest 64-bit value gives no percentage, like a total of 0.
    constexpr quint64 unknown = std::numeric_limits<quint64>::max();
    const struct {
        quint64 received;
        quint64 total;
        std::optional<int> percent;
    } cases[] = {
        {.received = 0, .total = 0, .percent = std::nullopt},
        {.received = 50, .total = 0, .percent = std::nullopt},
        {.received = 50, .total = unknown, .percent = std::nullopt},
        {.received = 0, .total = 100, .percent = 0},
        {.received = 50, .total = 200, .percent = 25},
        {.received = 199, .total = 200, .percent = 99},
        {.received = 200, .total = 200, .percent = 100},
        {.received = GiB, .total = 3 * GiB, .percent = 33}, // a total above 2 GiB
        {.received = 6 * GiB, .total = 8 * GiB, .percent = 75}, // counts above 4 GiB
        {.received = 100, .total = 4 * GiB + 200, .percent = 0}, // the low 32 bits of the total alone give 50
        {.received = 3 * GiB, .total = 2 * GiB, .percent = 100}, // more than announced
        {.received = unknown - 1, .total = unknown - 1, .percent = 100},
        {.received = unknown / 2, .total = unknown - 1, .percent = 50},
    };
    // A total above 2 GiB, counts above 4 GiB, and counts near the 64-bit maximum must all give
    // the exact rounded-down percentage. More than announced is capped at 100. For 100 bytes of 4
    // GiB + 200, the low 32 bits of the total alone would be 200 and give 50, but the full count
    // gives 0.
    for (const auto& counts : cases) {
        SCOPED_TRACE(std::to_string(counts.received) + " of " + std::to_string(counts.total));
        EXPECT_EQ(step::downloadPercent(counts.received, counts.total), counts.percent);
    }
}

// The network layer's counts reach the step in 64 bits: a total announced
// above 4 GiB, of which 100 bytes came, is 0 %, not 50 %.
TEST_F(DownloadStepTest, ProgressOfAnAnnouncedTotalAbove4GiB)
{
    // The network layer reports progress only for bytes that arrive a while
    // after the start, so they come in pieces; then the transfer stalls.
    HttpResponse huge = HttpResponse::trickled(bodyOf(100, 'h'), 10, 30);
    // The body is framed by closing the connection, so the announced length is never reached and
    // the transfer stays open.
    huge.framing = HttpResponse::Framing::UntilClose;
    // A Content-Length of 2^32 + 200, of which only 100 bytes come.
    huge.withHeader("Content-Length", QByteArray::number((1LL << 32) + 200));
    server.script("/repo/huge.zentor", {huge});
    download("huge", server.url("/repo/huge.zentor"));
    // Waits for at least one progress report for "huge".
    ASSERT_TRUE(waitUntil([&] { return !recorded.progress.value("huge").isEmpty(); }));

    // Every report must be 0, because 100 bytes of more than 4 GiB round down to 0.
    for (int percent : recorded.progress.value("huge"))
        EXPECT_EQ(percent, 0);
    // The transfer never ends on its own, so abort ends it with an Aborted error.
    step.abort();
    ASSERT_TRUE(recorded.waitForFinished());
    EXPECT_EQ(recorded.events, QStringList({"error huge Aborted", "finished"}));
}

TEST_F(DownloadStepTest, LogsWhatItDoes)
{
    // The capture is created before the download, so the step's debug lines are collected.
    MessageCapture messages;
    server.serveBytes("/repo/pkg.zentor", "x");
    download("pkg", server.url("/repo/pkg.zentor"));
    ASSERT_TRUE(recorded.waitForFinished());
    const QString url = server.url("/repo/pkg.zentor").toString();
    EXPECT_TRUE(messages.contains(QtDebugMsg, QString("Downloading \"%1\" for \"pkg\"").arg(url)));
    EXPECT_TRUE(messages.contains(QtDebugMsg, QString("Downloaded \"%1\" into \"%2\"").arg(url, localFile("pkg.zentor"))));
    // The last line is logged when the pass ends with no download left.
    EXPECT_TRUE(messages.contains(QtDebugMsg, "No more downloads, finishing."));
}

} // namespace
} // namespace zentor::test
