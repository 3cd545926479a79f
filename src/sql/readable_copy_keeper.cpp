/*
 * Watches one SQLite connection's commits through SQLite's commit hook and remakes the database's
 * readable copy only when one is due. The constructor records the connection name, the path, the
 * file's identity and whether the copy was already behind. onCommit sets committed on the first
 * commit. publish checks both flags, the file identity and the folder's owners before calling
 * publishReadableCopy, and clears both flags only after it succeeds.
 */
#include "sql/readable_copy_keeper.h"

#include "platform/process_status.h"
#include "platform/trusted_path.h"
#include "sql/native_handle.h"
#include "sql/readable_copy.h"
#include "sql/sql_logging.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace dovrel4::util {

// copyBehind starts true for any state other than Current, so a keeper opened on a database whose
// copy is missing or marked outdated publishes even without a commit.
ReadableCopyKeeper::ReadableCopyKeeper(const QSqlDatabase& database)
    : connectionName(database.connectionName())
    , databasePath(database.databaseName())
    , databaseFile(zentor::platform::fileIdentity(databasePath))
    , copyBehind(readableCopyState(databasePath) != CopyState::Current)
{
    // The hook is set only when a native handle is found; without one, committed never turns true,
    // so a copy is due only if copyBehind started true. The hook's argument is this keeper's
    // address, which is why copying is deleted.
    if (sqlite3* handle = nativeHandle(database))
        sqlite3_commit_hook(handle, onCommit, this);
}

ReadableCopyKeeper::~ReadableCopyKeeper()
{
    // A connection already removed from Qt's registry leaves nothing to unhook, and asking with
    // open set to false avoids reopening one that was closed.
    if (!QSqlDatabase::contains(connectionName))
        return;
    if (sqlite3* handle = nativeHandle(QSqlDatabase::database(connectionName, false)))
        sqlite3_commit_hook(handle, nullptr, nullptr);
}

int ReadableCopyKeeper::onCommit(void* keeper)
{
    ReadableCopyKeeper& self = *static_cast<ReadableCopyKeeper*>(keeper);
    // Only the first commit after the keeper began, or after the last publish, marks the copy
    // outdated; later commits find committed already true and do no file work.
    if (!self.committed) {
        self.committed = true;
        // A failure to mark is only logged, because the hook still returns zero and so never holds
        // back the commit for the copy's sake.
        if (const std::optional<QString> failed = markReadableCopyOutdated(self.databasePath))
            qCWarning(lcRepo).noquote() << "Could not mark the readable copy of" << self.databasePath
                                        << "as outdated:" << *failed;
    }
    // Zero lets the commit go on.
    return 0;
}

std::expected<bool, QString> ReadableCopyKeeper::publish(const std::vector<CopyRedaction>& redactions)
{
    // With neither flag set, the copy is current and unchanged, so the result is false without
    // touching the file system.
    if (!copyBehind && !committed)
        return false;
    if (zentor::platform::fileIdentity(databasePath) != databaseFile) {
        qCDebug(lcRepo) << "Another file took the place of" << databasePath << "; its copy is not made from this one.";
        return false;
    }
    const std::expected<void, QString> folderSafe =
        zentor::platform::checkChangeableOnlyBy(QFileInfo(databasePath).absolutePath(), zentor::platform::effectiveUser());
    if (!folderSafe)
        return std::unexpected(folderSafe.error());
    if (const std::optional<QString> failed = publishReadableCopy(QSqlDatabase::database(connectionName, false), redactions))
        return std::unexpected(*failed);
    // Reached only after a copy succeeded; every earlier return leaves the flags set, so the next
    // publish tries again.
    copyBehind = committed = false;
    return true;
}

} // namespace dovrel4::util
