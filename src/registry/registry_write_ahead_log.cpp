#include "registry/registry_database.h"

#include "registry/registry_logging.h"
#include "sql/lock_wait.h"
#include "sql/write_ahead_log.h"

#include <QSqlError>
#include <QSqlQuery>

namespace zentor::registry {

void shareThroughWriteAheadLog(QSqlDatabase database)
{
    if (dovrel4::util::isReadOnly(database))
        return;
    // The switch needs the file to itself for a moment. A reader that holds
    // it across that moment is not waited for: the run goes on in the
    // rollback journal, and the next run that writes tries again.
    dovrel4::util::setLockWait(database, dovrel4::util::briefLockWait);
    QSqlQuery query(database);
    const bool switched = query.exec(QStringLiteral("PRAGMA journal_mode = WAL;")) && query.next()
                          && query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    const QString error = query.lastError().text();
    query.finish();
    dovrel4::util::setLockWait(database, dovrel4::util::patientLockWait);
    if (!switched) {
        qCInfo(lcPkgReg).noquote() << "The registry stays in its rollback journal for this run:"
                                   << (error.isEmpty() ? QStringLiteral("SQLite kept it") : error);
    }
}

} // namespace zentor::registry
