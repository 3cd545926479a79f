/*
 * Turns the entries and reboot reason bits of a winsim Rm query into the locked-files detector's
 * record and into text for logs. Holders are sorted into processes or services, and the flags are
 * derived from the bits.
 */
#include "util/restart_manager_results.h"

#include "util/log_categories.h"

#include <QStringList>

namespace zentor::util {

using namespace winsim;

LockedFilesDetector::LockedFilesInfo lockedFilesInfo(const QVector<RmProcessInfo>& entries, quint32 rebootReasons)
{
    LockedFilesDetector::LockedFilesInfo info;
    bool criticalSeen = false;
    for (const RmProcessInfo& entry : entries) {
        const ProcessInfo holder{entry.appName, entry.pid};
        switch (entry.applicationType) {
        case RmUnknownApp:
        case RmMainWindow:
        case RmOtherWindow:
        case RmExplorer:
        case RmConsole:
            info.processes.append(holder);
            break;
        // A critical holder is listed with the processes and also forces restartRequired, even
        // when no reboot reason bit is set.
        case RmCritical:
            info.processes.append(holder);
            criticalSeen = true;
            break;
        case RmService:
            info.services.append(holder);
            break;
        // Any other application type is neither listed nor counted.
        default:
            break;
        }
    }
    // Any set bit requires a restart, including a bit not named below.
    info.restartRequired = criticalSeen || rebootReasons != RmRebootReasonNone;
    // Each flag is true when any of its bits is set; criticalProcessOrService takes either of two
    // bits.
    info.detectedSelf = rebootReasons & RmRebootReasonDetectedSelf;
    info.criticalProcessOrService = rebootReasons & (RmRebootReasonCriticalProcess | RmRebootReasonCriticalService);
    info.sessionMismatch = rebootReasons & RmRebootReasonSessionMismatch;
    info.permissionDenied = rebootReasons & RmRebootReasonPermissionDenied;
    return info;
}

QString rebootReasonText(quint32 rebootReasons)
{
    static const std::pair<quint32, const char*> names[] = {
        {RmRebootReasonPermissionDenied, "RmRebootReasonPermissionDenied"},
        {RmRebootReasonSessionMismatch, "RmRebootReasonSessionMismatch"},
        {RmRebootReasonCriticalProcess, "RmRebootReasonCriticalProcess"},
        {RmRebootReasonCriticalService, "RmRebootReasonCriticalService"},
        {RmRebootReasonDetectedSelf, "RmRebootReasonDetectedSelf"},
    };
    // Bits are named in the table's order, not by value. Unnamed bits are left out, so a value
    // with none of these bits gives an empty string.
    QStringList set;
    for (const auto& [bit, name] : names) {
        if (rebootReasons & bit)
            set.append(QLatin1String(name));
    }
    return set.join(QLatin1Char('|'));
}

QString applicationTypeText(int applicationType)
{
    switch (applicationType) {
    case RmUnknownApp:
        return QStringLiteral("RmUnknownApp");
    case RmMainWindow:
        return QStringLiteral("RmMainWindow");
    case RmOtherWindow:
        return QStringLiteral("RmOtherWindow");
    case RmService:
        return QStringLiteral("RmService");
    case RmExplorer:
        return QStringLiteral("RmExplorer");
    case RmConsole:
        return QStringLiteral("RmConsole");
    case RmCritical:
        return QStringLiteral("RmCritical");
    default:
        break;
    }
    // An unlisted type is logged and still named, so callers always get a text.
    qCWarning(utilWinLog) << "Unknown RM_APP_TYPE:" << applicationType;
    return QStringLiteral("unknown: %1").arg(applicationType);
}

} // namespace zentor::util
