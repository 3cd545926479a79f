/*
 * Tests the Restart Manager wrapper using ScriptedRestartManager, a fake whose result codes and
 * list answers are set in fields and which records each call in calls. lockedFilesInfo turns raw
 * entries and reason bits into the process and service lists and the flags. The text helpers name
 * reason bits and application types. DetectorTest drives LockedFilesDetectorWin through session
 * start, file registration, listing with one retry for more room, shutdown, restart and
 * destruction. It then checks both the recorded calls and the log lines.
 */
#include "message_capture.h"
#include "qt_printers.h"
#include "scripted_restart_manager.h"
#include "util/locked_files_detector_win.h"
#include "util/restart_manager_results.h"

#include <QLoggingCategory>
#include <cerrno>
#include <gtest/gtest.h>

using namespace zentor::util;
using namespace zentor::winsim;

namespace {

using Info = LockedFilesDetector::LockedFilesInfo;

// Builds an entry from a pid, a name and an application type, with zero for the second field.
RmProcessInfo entry(quint32 pid, const QString& name, int type)
{
    return {pid, 0, name, type};
}

// Scripts one list answer: the result code, then the count the fake reports as needed, the entries
// it fills in and the reason bits.
std::pair<quint32, RmList> listAnswer(quint32 result, quint32 needed, QVector<RmProcessInfo> entries = {},
                                      quint32 reasons = 0)
{
    return {result, RmList{needed, std::move(entries), reasons}};
}

class DetectorTest : public ::testing::Test {
protected:
    // Held by a shared pointer, so the test can still set results on the fake and read its calls
    // after handing it to the detector.
    std::shared_ptr<ScriptedRestartManager> manager = std::make_shared<ScriptedRestartManager>();
};

} // namespace

TEST(LockedFilesInfo, SortsEntriesByApplicationTypeAndSetsFlagsFromReasons)
{
    const QVector<RmProcessInfo> everyType{
        entry(10, "unknown", RmUnknownApp), entry(11, "main", RmMainWindow),  entry(12, "other", RmOtherWindow),
        entry(13, "spooler", RmService),    entry(14, "explorer", RmExplorer), entry(15, "console", RmConsole),
        entry(16, "type6", 6),              entry(17, "svc2", RmService),
    };
    // Traced: the unknown, main, other, explorer and console entries go to processes in input
    // order, and both services go to services. The type 6 entry is dropped from both lists.
    const Info sorted = lockedFilesInfo(everyType, 0);
    EXPECT_EQ(sorted.processes, (QVector<ProcessInfo>{{"unknown", 10}, {"main", 11}, {"other", 12},
                                                      {"explorer", 14}, {"console", 15}}));
    EXPECT_EQ(sorted.services, (QVector<ProcessInfo>{{"spooler", 13}, {"svc2", 17}}));
    EXPECT_FALSE(sorted.restartRequired);

    const struct {
        const char* name;
        QVector<RmProcessInfo> entries;
        quint32 reasons;
        // restartRequired, detectedSelf, criticalProcessOrService, sessionMismatch, permissionDenied
        std::array<bool, 5> flags;
    } cases[] = {
        {.name = "nothing", .entries = {}, .reasons = 0, .flags = {false, false, false, false, false}},
        {.name = "type 6 only", .entries = {entry(5, "x", 6)}, .reasons = 0,
         .flags = {false, false, false, false, false}},
        {.name = "critical holder, no reasons", .entries = {entry(1, "init", RmCritical)}, .reasons = 0,
         .flags = {true, false, false, false, false}},
        {.name = "critical process alone", .entries = {}, .reasons = 0x4, .flags = {true, false, true, false, false}},
        {.name = "critical service", .entries = {}, .reasons = 0x8, .flags = {true, false, true, false, false}},
        {.name = "detected self", .entries = {}, .reasons = 0x10, .flags = {true, true, false, false, false}},
        {.name = "session mismatch", .entries = {}, .reasons = 0x2, .flags = {true, false, false, true, false}},
        {.name = "permission denied", .entries = {}, .reasons = 0x1, .flags = {true, false, false, false, true}},
        {.name = "unnamed bit", .entries = {}, .reasons = 0x40, .flags = {true, false, false, false, false}},
        {.name = "all named bits", .entries = {}, .reasons = 0x1f, .flags = {true, true, true, true, true}},
    };
    // From the cases: any reason bit, even the unnamed 0x40, sets restartRequired, and so does a
    // critical holder with no reasons. 0x4 and 0x8 both set criticalProcessOrService, 0x10 sets
    // detectedSelf, 0x2 sets sessionMismatch and 0x1 sets permissionDenied.
    for (const auto& test : cases) {
        const Info info = lockedFilesInfo(test.entries, test.reasons);
        const std::array<bool, 5> flags{info.restartRequired, info.detectedSelf, info.criticalProcessOrService,
                                        info.sessionMismatch, info.permissionDenied};
        EXPECT_EQ(flags, test.flags) << test.name;
    }
    // A critical holder is listed among the processes, while an entry of unknown type is not
    // listed at all.
    EXPECT_EQ(lockedFilesInfo({entry(1, "init", RmCritical)}, 0).processes, (QVector<ProcessInfo>{{"init", 1}}));
    EXPECT_TRUE(lockedFilesInfo({entry(5, "x", 6)}, 0).processes.isEmpty());
}

TEST(LockedFilesInfo, NamesReasonsAndApplicationTypes)
{
    // Unnamed bits add nothing. Named bits are joined with | from the lowest bit up.
    EXPECT_EQ(rebootReasonText(0), "");
    EXPECT_EQ(rebootReasonText(0x40), "");
    EXPECT_EQ(rebootReasonText(0x4), "RmRebootReasonCriticalProcess");
    EXPECT_EQ(rebootReasonText(0x1f | 0x40),
              "RmRebootReasonPermissionDenied|RmRebootReasonSessionMismatch|RmRebootReasonCriticalProcess|"
              "RmRebootReasonCriticalService|RmRebootReasonDetectedSelf");

    MessageCapture capture;
    EXPECT_EQ(applicationTypeText(RmConsole), "RmConsole");
    EXPECT_EQ(applicationTypeText(RmCritical), "RmCritical");
    // Known types are named without a warning. Each unknown one gives "unknown: N" and one
    // warning.
    EXPECT_TRUE(capture.texts(QtWarningMsg).isEmpty());
    EXPECT_EQ(applicationTypeText(6), "unknown: 6");
    EXPECT_EQ(applicationTypeText(-3), "unknown: -3");
    EXPECT_EQ(capture.texts(QtWarningMsg), (QStringList{"Unknown RM_APP_TYPE: 6", "Unknown RM_APP_TYPE: -3"}));
}

TEST_F(DetectorTest, WithoutASessionFailsEverythingWithoutCalls)
{
    // A nonzero start result leaves the detector without a session.
    manager->startResult = 5;
    MessageCapture capture;
    {
        LockedFilesDetectorWin detector(manager);
        EXPECT_TRUE(capture.contains(QtCriticalMsg, "Failed to start Restart Manager session."));
        EXPECT_FALSE(detector.setFiles({"/a"}));
        EXPECT_FALSE(detector.getList());
        EXPECT_FALSE(detector.shutdown());
    }
    // Only the start was attempted. The later calls fail without reaching the fake, and
    // destruction ends no session.
    EXPECT_EQ(manager->calls, QStringList{"start"});
}

TEST_F(DetectorTest, RegistersAllFilesInOneCall)
{
    MessageCapture capture;
    LockedFilesDetectorWin detector(manager);
    // An empty list still succeeds and still makes one register call, with a count of 0.
    EXPECT_TRUE(detector.setFiles({}));
    EXPECT_TRUE(detector.setFiles({"/i/a", "/i/b"}));
    EXPECT_TRUE(capture.contains(QtDebugMsg, R"(Observing files: "/i/a, /i/b")"));

    manager->registerResult = 87;
    EXPECT_FALSE(detector.setFiles({"/i/c"}));
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "RmRegisterResources failed, error: "));
    // The error code is the last part of the critical line.
    EXPECT_EQ(capture.texts(QtCriticalMsg).last().right(3), " 87");
    // Each setFiles is one register call carrying the number of files, including the call that
    // failed.
    EXPECT_EQ(manager->calls, (QStringList{"start", "register 0", "register 2", "register 1"}));
}

TEST_F(DetectorTest, AsksAgainWithTheNeededRoomOnce)
{
    // 234 is the answer on which the detector asks again with the needed count.
    manager->listAnswers = {
        // No holders: one call.
        listAnswer(0, 0, {}, 0x2),
        // Fewer holders by the second call: only what it filled.
        listAnswer(234, 3, {}, 0),
        listAnswer(0, 2, {entry(4242, "editor.exe", RmConsole), entry(880, "Spooler", RmService)}),
        // More holders by the second call: the query fails.
        listAnswer(234, 1), listAnswer(234, 2),
        // Another failure at once.
        listAnswer(5, 0),
    };
    MessageCapture capture;
    LockedFilesDetectorWin detector(manager);

    const std::optional<Info> none = detector.getList();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->processes.isEmpty() && none->services.isEmpty());
    EXPECT_TRUE(none->restartRequired && none->sessionMismatch);

    // Second query: the first call, with no room, answers 234 and needs 3. The retry, with room
    // for 3, fills only 2, so the lists hold just those two.
    const std::optional<Info> two = detector.getList();
    ASSERT_TRUE(two);
    EXPECT_EQ(two->processes, (QVector<ProcessInfo>{{"editor.exe", 4242}}));
    EXPECT_EQ(two->services, (QVector<ProcessInfo>{{"Spooler", 880}}));
    EXPECT_FALSE(two->restartRequired);
    EXPECT_TRUE(capture.contains(QtDebugMsg, "RmGetList returns 3 process infos."));
    EXPECT_TRUE(capture.contains(QtDebugMsg, R"(RmGetList[ 1 ]: name= "Spooler" pid= 880 type= "RmService")"));

    // Third query: the retry with room for 1 answers 234 again, now needing 2, and the query fails
    // without a third call. The fourth query fails at once on result 5. Each failure logs one
    // critical line.
    EXPECT_FALSE(detector.getList());
    EXPECT_FALSE(detector.getList());
    EXPECT_EQ(capture.texts(QtCriticalMsg).size(), 2);
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "RmGetList failed, error: "));
    EXPECT_EQ(manager->calls, (QStringList{"start", "list 0", "list 0", "list 3", "list 0", "list 1", "list 0"}));
}

// Where the system shows no processes (no /proc), nobody is listed and the
// run goes on, told what was not looked at.
TEST_F(DetectorTest, AListThatCouldNotBeLookedForIsEmptyAndSaysWhy)
{
    RmList unscanned;
    // The list records an errno for why processes were not scanned. ENOENT becomes the "No such
    // file or directory" text in the message.
    unscanned.unscanned = ENOENT;
    manager->listAnswers = {{0, unscanned}};
    MessageCapture capture;
    LockedFilesDetectorWin detector(manager);

    const std::optional<Info> info = detector.getList();

    ASSERT_TRUE(info);
    EXPECT_TRUE(info->processes.isEmpty() && info->services.isEmpty());
    EXPECT_FALSE(info->restartRequired);
    // For the front end, which the detector does not reach.
    EXPECT_EQ(info->notLookedFor, "The programs that hold the files cannot be looked for: the system shows no "
                                  "processes here (/proc: No such file or directory). The files are changed whoever "
                                  "holds them.");
    // The missing scan is reported only in notLookedFor, with no warning in the log.
    EXPECT_EQ(capture.texts(QtWarningMsg), QStringList{});
}

TEST_F(DetectorTest, WarnsOfAnUnknownTypeOnlyWithDebugOutput)
{
    for (const bool debug : {false, true}) {
        // Each pass answers with one retry and then a single entry of unknown type 6, which is
        // never listed.
        manager->listAnswers = {listAnswer(234, 1), listAnswer(0, 1, {entry(9, "odd", 6)})};
        MessageCapture capture;
        if (!debug)
            QLoggingCategory::setFilterRules("zentor.*.debug=false");
        LockedFilesDetectorWin detector(manager);
        const std::optional<Info> info = detector.getList();
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->processes.isEmpty() && info->services.isEmpty());
        EXPECT_EQ(capture.contains(QtWarningMsg, "Unknown RM_APP_TYPE: 6"), debug);
        EXPECT_EQ(capture.contains(QtDebugMsg, R"(type= "unknown: 6")"), debug);
    }
}

TEST_F(DetectorTest, RestartsAfterAFailedShutdownWhenDestroyed)
{
    // Makes shutdown fail with 351 and error 1, and ending the session fail with 6 and error 2.
    manager->shutdownResult = 351;
    manager->shutdownError = 1;
    manager->endResult = 6;
    manager->endError = 2;
    MessageCapture capture;
    {
        LockedFilesDetectorWin detector(manager);
        // Calling restart before any shutdown returns false and makes no call. The one restart in
        // calls comes from destruction.
        EXPECT_FALSE(detector.restart()) << "nothing was shut down";
        EXPECT_FALSE(detector.shutdown());
        EXPECT_TRUE(capture.contains(QtWarningMsg, "Call unsuccessfull with 351 1"));
        EXPECT_TRUE(capture.contains(QtDebugMsg, "Calling RmShutdown()..."));
        EXPECT_TRUE(capture.contains(QtDebugMsg, "RmShutdown() returned in"));
    }
    // After the failed shutdown, the destructor restarts and then ends the session, and that
    // failure is logged.
    EXPECT_EQ(manager->calls, (QStringList{"start", "shutdown", "restart", "end 7"}));
    EXPECT_TRUE(capture.contains(QtWarningMsg, "Failed to end Restart Manager session: 6 2"));
}

TEST_F(DetectorTest, RestartsOnceWhateverItsResult)
{
    manager->restartResult = 352;
    {
        LockedFilesDetectorWin detector(manager);
        EXPECT_TRUE(detector.shutdown());
        // The first restart is made and fails with 352. The second returns false without a call,
        // and destruction does not restart again.
        EXPECT_FALSE(detector.restart());
        EXPECT_FALSE(detector.restart());
    }
    EXPECT_EQ(manager->calls, (QStringList{"start", "shutdown", "restart", "end 7"}));
}
