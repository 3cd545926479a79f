#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace zentor::winsim {

// Result codes of the Restart Manager calls, as Windows numbers them.
namespace rm_result {
constexpr quint32 success = 0;
constexpr quint32 invalidHandle = 6;  // no such session
constexpr quint32 moreData = 234;     // the list does not fit the capacity given
constexpr quint32 failShutdown = 351; // a holder was not ended
constexpr quint32 failRestart = 352;  // a holder ended by the session did not start again
} // namespace rm_result

// What kind of program holds a file (RM_APP_TYPE).
enum RmAppType : int {
    RmUnknownApp = 0,
    RmMainWindow = 1,
    RmOtherWindow = 2,
    RmService = 3,
    RmExplorer = 4,
    RmConsole = 5,
    RmCritical = 1000,
};

// Why closing the holders is not enough and the machine must restart (bits).
enum RmRebootReason : quint32 {
    RmRebootReasonNone = 0x0,
    RmRebootReasonPermissionDenied = 0x1,
    RmRebootReasonSessionMismatch = 0x2,
    RmRebootReasonCriticalProcess = 0x4,
    RmRebootReasonCriticalService = 0x8,
    RmRebootReasonDetectedSelf = 0x10,
};

// One holder of a registered file.
struct RmProcessInfo {
    quint32 pid = 0;
    quint64 startTime = 0; // with the pid, names the process even after the pid is reused
    QString appName;
    int applicationType = RmUnknownApp; // an RmAppType, or any other number
};

// The answer of a list call: how many entries the holders need, those that
// fit the capacity given, and the reboot reasons.
struct RmList {
    quint32 needed = 0;
    QVector<RmProcessInfo> entries;
    quint32 rebootReasons = RmRebootReasonNone;
    // Where the holders could not be looked for at all, because the system
    // shows no processes here: the errno value, with no entries. A file in
    // use may still be replaced on this system, so the call succeeds.
    int unscanned = 0;
};

// The Restart Manager: who holds a set of files, closing them and starting
// them again. Each call returns one of the codes above; a session collects
// the registered files and what its shutdown ended.
class RestartManager {
public:
    virtual ~RestartManager() = default;

    virtual quint32 startSession(quint32& session) = 0;
    virtual quint32 registerResources(quint32 session, const QStringList& files) = 0;
    // Fills list.entries only when every holder fits the capacity; otherwise
    // moreData with list.needed set.
    virtual quint32 getList(quint32 session, quint32 capacity, RmList& list) = 0;
    // Ends every holder, by force when asking is not enough. lastError tells
    // why one could not be ended.
    virtual quint32 shutdown(quint32 session, int& lastError) = 0;
    virtual quint32 restart(quint32 session) = 0;
    virtual quint32 endSession(quint32 session, int& lastError) = 0;
};

// The Restart Manager of this system: holders are found in /proc.
std::shared_ptr<RestartManager> createRestartManager();

} // namespace zentor::winsim
