#include "unpack_fixture.h"

#include "message_capture.h"
#include "qt_printers.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace steptest;

namespace {

PayloadBuilder smallPayload(const QByteArray& content = "MZ")
{
    return PayloadBuilder().metaPackage(MetaPackage{}).dataFile("InstallDirectory/bin/tool.exe", content);
}

// A pool whose only thread is taken until release(): jobs queued meanwhile
// have not begun.
class BlockedPool {
public:
    BlockedPool()
    {
        pool.setMaxThreadCount(1);
        (void)QtConcurrent::run(&pool, [this] { gate.acquire(); });
    }
    ~BlockedPool() { release(); }

    void release()
    {
        if (!released)
            gate.release();
        released = true;
        pool.waitForDone();
    }

    QThreadPool pool;

private:
    QSemaphore gate;
    bool released = false;
};

} // namespace

TEST(UnpackStep, NamesTheTargetAfterThePackageFile)
{
    EXPECT_EQ(UnpackStep::targetDirectory("/tmp/download/a_1.0.0_x64.zentor"),
              "/tmp/download/zentor-unpacked/a_1.0.0_x64.zentor");
    EXPECT_EQ(UnpackStep::targetDirectory("/tmp/download/../dl/b.zentor"), "/tmp/dl/zentor-unpacked/b.zentor");
}

TEST(UnpackStep, ReportsEachPackageThenFinishes)
{
    PackageFolder folder;
    const QString good = folder.write(smallPayload(), "a_1.0.0_any.zentor");
    const QString bad = folder.writeBytes("no package", "b_1.0.0_any.zentor");
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    UnpackStep step(&pool);
    UnpackSignals reports(step);
    QVector<bool> workingAtSignal;
    QObject::connect(&step, &UnpackStep::unpacked, [&] { workingAtSignal << step.isWorking(); });
    QObject::connect(&step, &UnpackStep::finished, [&] { workingAtSignal << step.isWorking(); });

    EXPECT_FALSE(step.isWorking());
    step.unpack(PackageName("b"), bad);
    step.unpack(PackageName("a"), good);
    EXPECT_TRUE(step.isWorking());
    ASSERT_TRUE(reports.waitForFinished());

    EXPECT_EQ(reports.events, (QStringList{"error b FormatError", "unpacked a", "finished"}));
    EXPECT_EQ(workingAtSignal, (QVector<bool>{true, false}));
    EXPECT_EQ(step.unpackedDir(PackageName("a")).path(), UnpackStep::targetDirectory(good));
    EXPECT_EQ(step.unpackedDir(PackageName("b")).path(), QDir(QString()).path());
    EXPECT_EQ(step.unpackedDir(PackageName("unknown")).path(), QDir(QString()).path());

    // The step can be used again once idle.
    const QString later = folder.write(smallPayload("later"), "c_1.0.0_any.zentor");
    step.unpack(PackageName("c"), later);
    ASSERT_TRUE(reports.waitForFinished());
    EXPECT_EQ(reports.events.mid(3), (QStringList{"unpacked c", "finished"}));
}

TEST(UnpackStep, AbortReportsQueuedPackagesInOrderAndSkipsLaterCalls)
{
    MessageCapture messages;
    PackageFolder folder;
    const QString a = folder.write(smallPayload(), "a_1.0.0_any.zentor");
    const QString b = folder.write(smallPayload(), "b_1.0.0_any.zentor");
    const QString c = folder.write(smallPayload(), "c_1.0.0_any.zentor");
    BlockedPool blocked;
    UnpackStep step(&blocked.pool);
    UnpackSignals reports(step);

    step.unpack(PackageName("b"), b);
    step.unpack(PackageName("a"), a);
    step.abort();
    const QStringList reported{"error b Aborted", "error a Aborted", "finished"};
    EXPECT_EQ(reports.events, reported);
    EXPECT_FALSE(step.isWorking());

    step.unpack(PackageName("c"), c);
    step.abort();
    EXPECT_FALSE(step.isWorking());
    blocked.release();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.events, reported);
    // The cancelled jobs never ran.
    EXPECT_EQ(treeOf(folder.root() + "/download"),
              (QStringList{"a_1.0.0_any.zentor", "b_1.0.0_any.zentor", "c_1.0.0_any.zentor"}));
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Unpacking aborted: \"b\""));
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Unpack step is already aborted. Skipping \"c\""));
}

TEST(UnpackStep, AbortOfAnIdleStepDoesNothing)
{
    UnpackStep step;
    UnpackSignals reports(step);
    step.abort();
    EXPECT_TRUE(reports.events.isEmpty());

    // Nor does it make the step skip work.
    PackageFolder folder;
    step.unpack(PackageName("a"), folder.write(smallPayload()));
    ASSERT_TRUE(reports.waitForFinished());
    EXPECT_EQ(reports.events, (QStringList{"unpacked a", "finished"}));
}

TEST(UnpackStep, OutcomesOnTheirWayWhenAbortedAreDropped)
{
    PackageFolder folder;
    const QString a = folder.write(smallPayload());
    QThreadPool pool;
    UnpackStep step(&pool);
    UnpackSignals reports(step);
    step.unpack(PackageName("a"), a);
    // The job reports by a queued call; until the event loop runs it is on
    // its way, and the abort decides.
    pool.waitForDone();
    step.abort();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.events, (QStringList{"error a Aborted", "finished"}));
    EXPECT_EQ(step.unpackedDir(PackageName("a")).path(), QDir(QString()).path());
}

TEST(UnpackStep, UsesTheGlobalPoolWithoutOne)
{
    MessageCapture messages;
    UnpackStep step;
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Using global thread-pool."));
}

TEST(UnpackStepDeathTest, RefusesToUnpackAPendingNameTwice)
{
    EXPECT_DEATH(
        {
            BlockedPool blocked;
            UnpackStep step(&blocked.pool);
            step.unpack(PackageName("a"), "/tmp/a.zentor");
            step.unpack(PackageName("a"), "/tmp/a.zentor");
        },
        "Package cannot be unpacked twice at the same time\\.");
}
