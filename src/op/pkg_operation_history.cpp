#include "io/input_output.h"
#include "op/full_disk_report.h"
#include "op/pkg_logging.h"
#include "op/pkg_operation.h"
#include "registry/package_registry.h"
#include "util/url_credentials.h"

#include <QFileInfo>

// The run's row in the operation history: appended at the start, amended
// with an upgrade's plan, completed when the run finishes.
namespace zentor::op {

namespace {

QString joinedNames(const QVector<PackageName>& names)
{
    return QStringList(names.cbegin(), names.cend()).join(QLatin1Char(' '));
}

dovrel4::repo::GenericSpecification recordWithId(int id)
{
    return dovrel4::repo::GenericSpecification{dovrel4::repo::Condition{historyRecordIdColumn, id}};
}

} // namespace

HistoryRecord PkgOperation::startingHistoryRecord(const QVector<PackageName>& installNames, bool upgrade,
                                                  const QVector<PackageName>& removeNames)
{
    if (!installNames.isEmpty()) {
        return {.operation = upgrade ? QStringLiteral("install-upgrade") : QStringLiteral("install"),
                .packages = joinedNames(installNames)};
    }
    if (upgrade)
        return {.operation = QStringLiteral("upgrade")};
    if (!removeNames.isEmpty())
        return {.operation = QStringLiteral("uninstall"), .packages = joinedNames(removeNames)};
    return {.operation = QStringLiteral("unknown")};
}

HistoryRecord PkgOperation::newHistoryRecord() const
{
    HistoryRecord record = startingHistoryRecord(installNames, upgrade, removeNames);
    record.started = currentTimestamp();
    // Other users read the history: an argument may be a URL with its login.
    record.frontend = util::commandLineWithoutLogins(restartUiCommand);
    record.success = 0;
    record.rebootRequired = 0;
    return record;
}

bool PkgOperation::appendHistoryRecord()
{
    const HistoryRecord record = newHistoryRecord();
    const std::vector<int> ids = registry->pkgOperationHistoryTable().insert({record}, {}, &HistoryRecord::recordId);
    if (ids.size() == 1) {
        historyRecordId = ids.front();
        return true;
    }
    errors.append(QStringLiteral("Failed to append history record"));
    // The run tells it on the front end.
    qCInfo(lcPkg) << "Failed to append history record:" << record.operation << record.started;
    return false;
}

void PkgOperation::recordFailedStart()
{
    HistoryRecord record = newHistoryRecord();
    record.ended = record.started;
    if (!errors.isEmpty())
        record.error = errors.join(QLatin1Char(';'));
    if (registry->pkgOperationHistoryTable().insert({record}, {}, &HistoryRecord::recordId).size() != 1) {
        qCCritical(lcPkg) << "Failed to append history record:" << record.operation << record.started;
        reportFullDisk(*io, installDir, tempDir);
    }
}

HistoryRecord PkgOperation::findHistoryRecord(const dovrel4::repo::Repository<HistoryRecord>& table, int id)
{
    const std::vector<HistoryRecord> records = table.select(recordWithId(id));
    if (records.empty()) {
        qCCritical(lcPkg).noquote() << "Failed to find PkgOperation Result, id: " << id;
        return {};
    }
    return records.front();
}

bool PkgOperation::saveHistoryRecord(const dovrel4::repo::Repository<HistoryRecord>& table,
                                     const HistoryRecord& record)
{
    const int changed = table.update(record, recordWithId(record.recordId));
    if (changed != 1) {
        qCCritical(lcPkg).noquote() << "Failed to save PkgOperation result, operation id: " << record.recordId;
        return false;
    }
    return true;
}

void PkgOperation::amendUpgradeHistory(const step::CalculationResult& result)
{
    const dovrel4::repo::Repository<HistoryRecord> table = registry->pkgOperationHistoryTable();
    HistoryRecord record = findHistoryRecord(table, historyRecordId);
    QStringList packages;
    if (record.packages)
        packages.append(*record.packages);
    for (const PackageName& name : result.canInstall + result.needInstallDeps)
        packages.append(name);
    record.packages = packages.join(QLatin1Char(' '));
    saveHistoryRecord(table, record);
}

void PkgOperation::recordResult(bool successful)
{
    if (!registry)
        return;
    // An uninstall that took the installation directory away took the
    // registry, and this row, with it: nothing is left to complete.
    if (cleanupInstallDir && !QFileInfo::exists(installDir)) {
        qCDebug(lcPkg) << "The installation directory was removed with its registry; no history to complete.";
        return;
    }
    if (!completeHistoryRecord(successful)) {
        // The run is over either way; only what the history says of it is
        // wrong, and the next run cannot tell the open row from one that a
        // kill left.
        io->printWarning(QStringLiteral("Failed to record the end of this run in the history: the next run will "
                                        "report it as an interrupted run."));
        reportFullDisk(*io, installDir, tempDir);
    }
}

bool PkgOperation::completeHistoryRecord(bool successful)
{
    const dovrel4::repo::Repository<HistoryRecord> table = registry->pkgOperationHistoryTable();
    HistoryRecord record = findHistoryRecord(table, historyRecordId);
    if (record.recordId != historyRecordId) {
        qCCritical(lcPkg) << "Incorrect history record retrieved.";
        return false;
    }
    if (record.ended) {
        qCCritical(lcPkg).noquote() << "Trying report finish twice for PkgOperation, id: " << historyRecordId;
        return true;
    }
    record.ended = currentTimestamp();
    record.success = successful ? 1 : 0;
    record.rebootRequired = rebootRequired ? 1 : 0;
    if (!errors.isEmpty())
        record.error = errors.join(QLatin1Char(';'));
    // A kill before the commit leaves the row open, which the next run
    // reports as an interrupted run, and the reasons as they were.
    dovrel4::util::TransactionGuard transaction = registry->beginTransaction();
    if (successful)
        recordChosenReasons(transaction);
    return saveHistoryRecord(table, record) && transaction.commit();
}

} // namespace zentor::op
