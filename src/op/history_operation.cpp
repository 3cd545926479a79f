/*
 * Prints the stored history of package operation runs, one table for each row read from the
 * registry's history table, newest record id first. recordRows turns a HistoryRecord into label
 * and value rows, showing stored UTC times as local time and naming absent optional fields with
 * fixed words. Without a registry the run warns, reports the registry's absence and finishes with
 * failure. An empty table also finishes with failure.
 */
#include "op/history_operation.h"

#include "op/history_record.h"
#include "op/registry_absence.h"

#include <QDateTime>

#include <utility>

namespace zentor::op {

namespace {

// A stored UTC time stamp as local time; empty when it does not parse.
QString localTime(const QString& timestamp)
{
    const QDateTime time = QDateTime::fromString(timestamp, Qt::ISODateWithMs);
    // An empty or unparsable stored time prints as an empty string. A missing end time, passed as
    // a null QString, takes this path.
    return time.isValid() ? time.toLocalTime().toString(Qt::ISODateWithMs) : QStringLiteral("");
}

bool isSet(const std::optional<int>& flag)
{
    // An absent flag counts as unset, so a run whose success was never stored prints as failure
    // and its reboot flag as false.
    return flag && *flag != 0;
}

QVector<QPair<QString, QString>> recordRows(const HistoryRecord& record)
{
    QVector<QPair<QString, QString>> rows{
        {QStringLiteral("operation"), record.operation},
        {QStringLiteral("started"), localTime(record.started)},
        {QStringLiteral("ended"), localTime(record.ended.value_or(QString()))},
        {QStringLiteral("frontend"), record.frontend.value_or(QStringLiteral("None"))},
        {QStringLiteral("packages"), record.packages.value_or(QStringLiteral("Unknown"))},
        {QStringLiteral("result"), isSet(record.success) ? QStringLiteral("success") : QStringLiteral("failure")},
        {QStringLiteral("rebootRequired"), isSet(record.rebootRequired) ? QStringLiteral("true") : QStringLiteral("false")},
    };
    // What the run told as it went wrong, a success's too: a file that its
    // uninstall left in place, an action that failed.
    if (record.error && !record.error->isEmpty())
        rows.append({QStringLiteral("error"), *record.error});
    return rows;
}

} // namespace

HistoryOperation::HistoryOperation(QString installDir, registry::PackageRegistry* registry,
                                   std::shared_ptr<io::InputOutput> io, bool lastOnly)
    : installDir(std::move(installDir)), lastOnly(lastOnly), registry(registry), io(std::move(io))
{
}

void HistoryOperation::exec()
{
    if (!registry) {
        io->printWarning(QStringLiteral("Registry is not available."));
        io->printWarning(QStringLiteral("Failed to load history."));
        reportRegistryAbsence(*io, installDir);
        emit finished(false);
        return;
    }
    const std::vector<HistoryRecord> records = registry->pkgOperationHistoryTable().select(
        dovrel4::repo::GenericSpecification{}, lastOnly ? 1 : -1,
        dovrel4::repo::OrderBy{historyRecordIdColumn, dovrel4::repo::SortOrder::Descending});
    if (records.empty()) {
        io->printComment(QStringLiteral("Not Found!"));
        emit finished(false);
        return;
    }
    for (const HistoryRecord& record : records)
        io->printTable(recordRows(record), record.operation);
    emit finished(true);
}

} // namespace zentor::op
