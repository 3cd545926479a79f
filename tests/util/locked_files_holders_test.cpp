// The detector over the real Restart Manager layer, with real processes
// holding files.
#include "message_capture.h"
#include "platform/process.h"
#include "platform/process_status.h"
#include "qt_printers.h"
#include "util/locked_files_detector.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace zentor::util;
using zentor::platform::ProcessHandle;

namespace {

// Name of an environment variable each holder gets, set to its program's file name. A copy started
// again can then be checked for the environment it came with.
const QByteArray marker = "ZENTOR_HOLDER_MARK";

// A copy of the test child under a name of its own, so that its processes,
// and those started again from them, are told apart from any other.
QString copyChild(const QString& folder, const QString& name)
{
    // Copies UTIL_TEST_CHILD into the folder under the given name. EXPECT is used because ASSERT
    // cannot appear in a function that returns a value.
    const QString copy = QDir(folder).filePath(name);
    EXPECT_TRUE(QFile::copy(UTIL_TEST_CHILD, copy));
    return copy;
}

// Runs one child program, marked by the environment variable, in a given working directory. It
// kills the child when destroyed, so no child outlives a failed test.
class Holder {
public:
    Holder(const QString& program, const QStringList& arguments, const QString& workingDirectory)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(marker, QFileInfo(program).fileName());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingDirectory);
        process.start(program, arguments);
        // Ready only if output arrives within 10 seconds and starts with "ready". Later or
        // different output leaves it false, and the tests stop at their ASSERT.
        ready = process.waitForReadyRead(10000) && process.readAll().startsWith("ready");
    }
    ~Holder()
    {
        process.kill();
        process.waitForFinished();
    }
    quint32 pid() const { return quint32(process.processId()); }
    // True if the child has already stopped or stops within 10 seconds.
    bool hasEnded() { return process.state() == QProcess::NotRunning || process.waitForFinished(10000); }

    QProcess process;
    bool ready = false;
};

// Processes running the executable, found in /proc; waits for the first to appear.
QVector<quint32> processesRunning(const QString& executable)
{
    // Scans every 20 ms until a scan finds at least one match or 10 seconds pass, so an empty
    // result means none appeared in time. Processes are matched by executable path, and the
    // renamed copies keep matches to the test's own children.
    QVector<quint32> found;
    const QDeadlineTimer deadline(10000);
    while (found.isEmpty() && !deadline.hasExpired()) {
        for (const auto& process : zentor::platform::listProcesses().value_or(QVector<zentor::platform::ProcessEntry>{})) {
            if (zentor::platform::processImagePath(process.pid).value_or(QString()) == executable)
                found.append(process.pid);
        }
        if (found.isEmpty())
            QThread::msleep(20);
    }
    return found;
}

void kill(const QVector<quint32>& pids)
{
    for (const quint32 pid : pids) {
        // A pid that can no longer be opened is skipped. Any other gets terminate and up to 5
        // seconds to exit.
        if (auto process = ProcessHandle::open(pid)) {
            process->terminate();
            process->waitForExit(std::chrono::seconds(5));
        }
    }
}

QList<QByteArray> entryParts(quint32 pid, const char* entry)
{
    // Entries such as cmdline and environ hold strings that each end in a NUL. Chopping the last
    // byte before splitting keeps an empty part off the end: "a\0b\0" gives {"a", "b"}.
    QByteArray bytes = zentor::platform::readProcessEntry(pid, entry).value_or(QByteArray());
    bytes.chop(1);
    return bytes.split('\0');
}

QVector<quint32> pidsOf(const QVector<ProcessInfo>& holders)
{
    QVector<quint32> pids;
    for (const ProcessInfo& holder : holders)
        pids.append(holder.pid);
    return pids;
}

} // namespace

TEST(LockedFilesDetection, FindsOpenMappedAndRunningFiles)
{
    QTemporaryDir folder;
    const QString held = folder.filePath("held.dll");
    QFile file(held);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("content") > 0);
    file.close();
    const QString executable = copyChild(folder.path(), "holder-exe");
    // Three holders, each under a name of its own. One keeps the file open, one maps it, and one
    // runs the executable copy, which is itself among the files checked.
    Holder open(copyChild(folder.path(), "holder-open"), {"--hold-open", held}, folder.path());
    Holder mapped(copyChild(folder.path(), "holder-mapped"), {"--hold-mapped", held}, folder.path());
    Holder running(executable, {}, folder.path());
    ASSERT_TRUE(open.ready && mapped.ready && running.ready);

    const auto detector = createLockedFilesDetector();
    // A missing file among those given does not make registration fail.
    ASSERT_TRUE(detector->setFiles({held, executable, folder.filePath("missing")}));
    const auto holders = detector->getList();
    ASSERT_TRUE(holders);
    // Expected in the order the holders were started.
    EXPECT_EQ(holders->processes, (QVector<ProcessInfo>{{"holder-open", open.pid()},
                                                        {"holder-mapped", mapped.pid()},
                                                        {"holder-exe", running.pid()}}));
    EXPECT_TRUE(holders->services.isEmpty());
    EXPECT_FALSE(holders->detectedSelf);
    EXPECT_FALSE(holders->criticalProcessOrService);
}

TEST(LockedFilesDetection, ShutdownEndsHoldersAndTheDetectorStartsThemAgain)
{
    QTemporaryDir folder;
    const QString held = folder.filePath("held.dll");
    QFile file(held);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString polite = copyChild(folder.path(), "holder-polite");
    const QString stubborn = copyChild(folder.path(), "holder-stubborn");
    const QStringList politeArguments{"--hold-open", held};
    // This holder ignores the terminate request, maps the file instead of keeping it open, and
    // runs from another working directory. The restart must restore each of these.
    const QStringList stubbornArguments{"--ignore-term", "--hold-mapped", held};
    Holder first(polite, politeArguments, folder.path());
    Holder second(stubborn, stubbornArguments, QDir::tempPath());
    ASSERT_TRUE(first.ready && second.ready);

    auto detector = createLockedFilesDetector();
    ASSERT_TRUE(detector->setFiles({held}));
    ASSERT_EQ(pidsOf(detector->getList().value_or(LockedFilesDetector::LockedFilesInfo{}).processes),
              (QVector<quint32>{first.pid(), second.pid()}));
    EXPECT_TRUE(detector->shutdown());
    EXPECT_TRUE(first.hasEnded());
    EXPECT_TRUE(second.hasEnded());
    // QProcess reports the first holder's end as CrashExit, not a normal exit.
    EXPECT_EQ(first.process.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(detector->getList().value_or(LockedFilesDetector::LockedFilesInfo{}).processes.isEmpty());

    // Destroying the detector after its shutdown starts the holders again. Each is then found by
    // its executable path and checked against how it was first run.
    detector.reset();
    const struct {
        QString executable;
        QStringList arguments;
        QString workingDirectory;
    } expected[] = {
        {.executable = polite, .arguments = politeArguments, .workingDirectory = folder.path()},
        {.executable = stubborn, .arguments = stubbornArguments, .workingDirectory = QDir::tempPath()},
    };
    for (const auto& holder : expected) {
        const QVector<quint32> started = processesRunning(holder.executable);
        // Exactly one copy must run per executable.
        ASSERT_EQ(started.size(), 1) << holder.executable.toStdString();
        const quint32 pid = started.front();
        QStringList arguments;
        for (const QByteArray& argument : entryParts(pid, "cmdline"))
            arguments.append(QString::fromLocal8Bit(argument));
        // cmdline starts with the program path, followed by the original arguments.
        EXPECT_EQ(arguments, QStringList{holder.executable} + holder.arguments);
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), holder.workingDirectory);
        const QByteArray markerVariable = marker + '=' + QFileInfo(holder.executable).fileName().toUtf8();
        EXPECT_TRUE(entryParts(pid, "environ").contains(markerVariable));
        // The copy is restarted under the test's real user id.
        EXPECT_EQ(zentor::platform::processIdentity(pid)->uid, ::getuid());
        // Standard streams on /dev/null and nothing of ours: only what it opened itself.
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
        QStringList open;
        const auto filter = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
        for (const QFileInfo& descriptor : descriptors.entryInfoList(filter, QDir::Name))
            open.append(descriptor.fileName() + "=" + descriptor.symLinkTarget());
        EXPECT_EQ(open.mid(0, 3), (QStringList{"0=/dev/null", "1=/dev/null", "2=/dev/null"}));
        // Beyond the three standard streams, only the --hold-open holder has one more descriptor,
        // its open file. The mapping holder has none.
        EXPECT_EQ(open.size(), holder.arguments.contains("--hold-open") ? 4 : 3) << open.join(", ").toStdString();
        // The restarted copies belong to no Holder, so they are ended here.
        kill(started);
    }
}

TEST(LockedFilesDetection, StartsAHolderAgainAsItsOwnUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a holder as another user needs root";
    // The other user must reach the files: a folder of its own outside the
    // test's private temporary folder.
    QTemporaryDir folder(QStringLiteral("/tmp/zentor-holder-XXXXXX"));
    // The folder gets mode 0755, so user 65534 can enter it and run the copy.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                         | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                                         | QFileDevice::ExeGroup));
    const QString executable = copyChild(folder.path(), "holder-other-user");
    constexpr quint32 nobody = 65534;
    // setpriv switches to uid and gid 65534, drops supplementary groups and then runs the copy in
    // its own place, so the holder's pid is the copy's pid.
    Holder holder("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", executable}, folder.path());
    ASSERT_TRUE(holder.ready);
    ASSERT_EQ(zentor::platform::processIdentity(holder.pid())->uid, nobody);

    auto detector = createLockedFilesDetector();
    ASSERT_TRUE(detector->setFiles({executable}));
    // Only this holder is listed for the executable it runs.
    EXPECT_EQ(pidsOf(detector->getList().value_or(LockedFilesDetector::LockedFilesInfo{}).processes),
              QVector<quint32>{holder.pid()});
    EXPECT_TRUE(detector->shutdown());
    EXPECT_TRUE(holder.hasEnded());
    detector.reset();

    // The copy started again must have the same user and group, and still no supplementary groups.
    const QVector<quint32> started = processesRunning(executable);
    ASSERT_EQ(started.size(), 1);
    const auto identity = zentor::platform::processIdentity(started.front());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->uid, nobody);
    EXPECT_EQ(identity->gid, nobody);
    EXPECT_TRUE(identity->groups.isEmpty());
    kill(started);
}

TEST(LockedFilesDetection, OurOwnProcessIsNeverShutDownButTheOtherHoldersAre)
{
    QTemporaryDir folder;
    // The test process itself keeps this file open for the whole test.
    QFile held(folder.filePath("held-by-us.dll"));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    const QString other = copyChild(folder.path(), "holder-beside-us");
    Holder holder(other, {"--hold-open", held.fileName()}, folder.path());
    ASSERT_TRUE(holder.ready);
    MessageCapture capture;

    auto detector = createLockedFilesDetector();
    ASSERT_TRUE(detector->setFiles({held.fileName()}));
    const auto holders = detector->getList();
    ASSERT_TRUE(holders);
    // The test's own process also holds the file but is left out of the list and reported through
    // detectedSelf instead.
    EXPECT_EQ(pidsOf(holders->processes), QVector<quint32>{holder.pid()}) << "we are not listed";
    EXPECT_TRUE(holders->detectedSelf);
    EXPECT_TRUE(holders->restartRequired);
    // Shutdown reports failure with 351, yet the other holder has ended and the file is still open
    // in this process.
    EXPECT_FALSE(detector->shutdown());
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Call unsuccessfull with 351"));
    EXPECT_TRUE(holder.hasEnded());
    EXPECT_TRUE(held.isOpen());

    detector.reset();
    // Destroying the detector starts the ended holder again, so its copy is found here and killed.
    kill(processesRunning(other));
}
