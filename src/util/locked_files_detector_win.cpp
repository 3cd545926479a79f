/*
 * Implements the detector over a RestartManager wrapper. The constructor opens one session,
 * setFiles registers paths in it, getList asks who holds them, shutdown closes the holders and
 * restart starts them again. The destructor restarts what was shut down and then ends the session.
 * Without a session every call fails at once.
 */
#include "util/locked_files_detector_win.h"

#include "platform/system_error.h"
#include "util/log_categories.h"
#include "util/restart_manager_results.h"

#include <QElapsedTimer>

namespace zentor::util {

using namespace winsim;

std::unique_ptr<LockedFilesDetector> createLockedFilesDetector()
{
    return std::make_unique<LockedFilesDetectorWin>(createRestartManager());
}

LockedFilesDetectorWin::LockedFilesDetectorWin(std::shared_ptr<RestartManager> restartManager)
    : restartManager(std::move(restartManager))
{
    quint32 handle = 0;
    // The handle is kept only on success, so an empty session marks a detector whose every later
    // call returns false or nothing.
    if (this->restartManager->startSession(handle) == rm_result::success)
        session = handle;
    else
        qCCritical(utilWinLog) << "Failed to start Restart Manager session.";
}

LockedFilesDetectorWin::~LockedFilesDetectorWin()
{
    // The restart runs before the session is ended and reset, since restart needs the session
    // handle.
    if (shutdownDone)
        restart();
    if (!session)
        return;
    int lastError = 0;
    const quint32 result = restartManager->endSession(*session, lastError);
    session.reset();
    if (result != rm_result::success)
        qCWarning(utilWinLog) << "Failed to end Restart Manager session:" << result << lastError;
}

bool LockedFilesDetectorWin::setFiles(const QStringList& files)
{
    if (!session)
        return false;
    const quint32 result = restartManager->registerResources(*session, files);
    if (result != rm_result::success) {
        qCCritical(utilWinLog) << "RmRegisterResources failed, error: " << result;
        return false;
    }
    qCDebug(utilWinLog) << "Observing files:" << files.join(QStringLiteral(", "));
    return true;
}

std::optional<LockedFilesDetector::LockedFilesInfo> LockedFilesDetectorWin::getList()
{
    if (!session)
        return std::nullopt;
    RmList list;
    // The first call asks with capacity zero; where it answers moreData, list.needed holds the
    // count to ask room for.
    quint32 result = restartManager->getList(*session, 0, list);
    qCDebug(utilWinLog) << "RmGetList reboot reasons:" << rebootReasonText(list.rebootReasons);
    if (result == rm_result::moreData) {
        // One more try with room for exactly what was needed: holders that
        // came in between make it fail the same way.
        qCDebug(utilWinLog) << "RmGetList returns" << list.needed << "process infos.";
        const quint32 capacity = list.needed;
        list = RmList{};
        result = restartManager->getList(*session, capacity, list);
    }
    if (result != rm_result::success) {
        qCCritical(utilWinLog) << "RmGetList failed, error: " << result;
        return std::nullopt;
    }
    for (int index = 0; index < list.entries.size(); ++index) {
        const RmProcessInfo& entry = list.entries.at(index);
        qCDebug(utilWinLog) << "RmGetList[" << index << "]:"
                            << "name=" << entry.appName << "pid=" << entry.pid << "type="
                            << applicationTypeText(entry.applicationType);
    }
    LockedFilesInfo info = lockedFilesInfo(list.entries, list.rebootReasons);
    // A running program keeps the file it opened when the file is replaced
    // or removed: the run goes on, and the user knows what was not looked at.
    if (list.unscanned != 0) {
        // unscanned holds a system error number, turned into text for the message. The info is
        // still returned, so the caller carries on.
        info.notLookedFor = QStringLiteral("The programs that hold the files cannot be looked for: the system shows "
                                           "no processes here (/proc: %1). The files are changed whoever holds them.")
                                .arg(platform::systemErrorText(list.unscanned));
        qCInfo(utilWinLog).noquote() << info.notLookedFor;
    }
    return info;
}

bool LockedFilesDetectorWin::shutdown()
{
    // The flag is set before the session test and whatever the result, so restart and the
    // destructor try to restart even after a failed shutdown.
    shutdownDone = true;
    if (!session)
        return false;
    QElapsedTimer timer;
    timer.start();
    qCDebug(utilWinLog) << "Calling RmShutdown()...";
    int lastError = 0;
    const quint32 result = restartManager->shutdown(*session, lastError);
    qCDebug(utilWinLog) << "RmShutdown() returned in" << timer.elapsed() << "ms";
    if (result == rm_result::success)
        return true;
    qCWarning(utilWinLog) << "Call unsuccessfull with" << result << lastError;
    return false;
}

bool LockedFilesDetectorWin::restart()
{
    if (!shutdownDone)
        return false;
    // Cleared first, so a second restart, or the destructor after this one, returns false without
    // calling the manager again.
    shutdownDone = false;
    return session && restartManager->restart(*session) == rm_result::success;
}

} // namespace zentor::util
