#pragma once

#include "platform/file_identity.h"
#include "sql/copy_redaction.h"

#include <QSqlDatabase>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

namespace dovrel4::util {

// Keeps the readable copy of a database (see readable_copy.h) for a
// connection that may write the database: a new copy is due when the
// connection commits a change, or when the copy was missing or outdated as
// the keeper began. The first commit marks the old copy outdated before the
// change is on disk, so that a process cut short before it made a new copy
// leaves one that the next keeper knows to replace. Use it on the
// connection's thread, from the connection's opening, before any commit.
class ReadableCopyKeeper {
public:
    explicit ReadableCopyKeeper(const QSqlDatabase& database);
    ~ReadableCopyKeeper();
    ReadableCopyKeeper(const ReadableCopyKeeper&) = delete;
    ReadableCopyKeeper& operator=(const ReadableCopyKeeper&) = delete;

    // Makes the copy, with the redactions, when one is due
    // (publishReadableCopy): true when it did, false when none was due. None
    // is due either for a database file that another has replaced since the
    // keeper began (a new registry in its place): the copy is that file's to
    // make. Nor is a copy made in a folder that anyone but root and this
    // process's user may change: the error says so, as it gives the reason
    // of a copy that failed.
    std::expected<bool, QString> publish(const std::vector<CopyRedaction>& redactions = {});
    // Whether the connection committed a change since the keeper began, or
    // since the copy was last made.
    bool hasCommitted() const { return committed; }

private:
    static int onCommit(void* keeper);

    QString connectionName;
    QString databasePath;
    std::optional<zentor::platform::FileIdentity> databaseFile;
    bool copyBehind;
    bool committed = false;
};

} // namespace dovrel4::util
