#pragma once

#include "util/locked_files_detector.h"
#include "winsim/restart_manager.h"

#include <QString>
#include <QVector>

namespace zentor::util {

// The detector's record of a Restart Manager list: applications (unknown,
// window, explorer, console and critical ones) in processes, services in
// services, any other type dropped; the flags from the reboot reasons, a
// critical holder also requiring a restart.
LockedFilesDetector::LockedFilesInfo lockedFilesInfo(const QVector<winsim::RmProcessInfo>& entries,
                                                     quint32 rebootReasons);

// The names of the reboot reason bits that are set, joined with "|".
QString rebootReasonText(quint32 rebootReasons);

// The name of an application type; for any other number "unknown: " and the
// number, with a warning.
QString applicationTypeText(int applicationType);

} // namespace zentor::util
