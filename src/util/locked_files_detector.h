#pragma once

#include "util/process_info.h"

#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

namespace zentor::util {

// Which running programs and services hold the files that an operation is
// about to replace or remove; closing them, and starting them again. One
// detector serves one operation: what it closed starts again when it is
// destroyed.
struct LockedFilesDetector {
    // The holders found by one query.
    struct LockedFilesInfo {
        QVector<ProcessInfo> processes;
        QVector<ProcessInfo> services;
        // A holder is critical, or there is any reboot reason.
        bool restartRequired = false;
        // The reboot reasons one by one.
        bool detectedSelf = false;
        bool criticalProcessOrService = false;
        bool sessionMismatch = false;
        bool permissionDenied = false;
        // Why the holders could not be looked for, for the user; empty when
        // they were.
        QString notLookedFor;
    };

    virtual ~LockedFilesDetector() = default;

    // Adds files to watch; true when they were registered.
    virtual bool setFiles(const QStringList& files) = 0;
    // The holders of the registered files now; nothing when the query failed.
    virtual std::optional<LockedFilesInfo> getList() = 0;
    // Closes every holder, by force where needed; true when all ended.
    virtual bool shutdown() = 0;
    // Starts again what shutdown closed; false without a shutdown before.
    virtual bool restart() = 0;
};

// The detector of this system, over its Restart Manager.
std::unique_ptr<LockedFilesDetector> createLockedFilesDetector();

} // namespace zentor::util
