/*
 * Maps HistoryRecord to and from the columns of the history table. columnMap builds the
 * QVariantMap for writes, and readRow fills a record from a row view; both use the same column
 * name constants. Empty optional members are written as SQL NULL, and a NULL read back gives an
 * empty optional. Small helpers keep the text and number conversions apart.
 */
#include "op/history_record.h"

#include <QDateTime>
#include <QVariant>

namespace zentor::op {

namespace {

const QString operationColumn = QStringLiteral("operation");
const QString startedColumn = QStringLiteral("started");
const QString endedColumn = QStringLiteral("ended");
const QString frontendColumn = QStringLiteral("frontend");
const QString packagesColumn = QStringLiteral("packages");
const QString successColumn = QStringLiteral("success");
const QString errorColumn = QStringLiteral("error");
const QString rebootRequiredColumn = QStringLiteral("reboot_required");

// A null QString would reach the database as NULL: a present text is
// written as text, the empty one included.
QVariant textValue(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant optionalValue(const std::optional<QString>& text)
{
    return text ? textValue(*text) : QVariant();
}

QVariant optionalValue(const std::optional<int>& number)
{
    return number ? QVariant(*number) : QVariant();
}

std::optional<QString> optionalText(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    // Any non-null value is taken as text.
    return value.toString();
}

std::optional<int> optionalNumber(const QVariant& value)
{
    bool converted = false;
    // toInt reports through converted whether it could convert, so text in a number column gives
    // no value instead of 0. A NULL is rejected explicitly as well, so both cases give an empty
    // optional.
    const int number = value.toInt(&converted);
    if (value.isNull() || !converted)
        return std::nullopt;
    return number;
}

} // namespace

QString currentTimestamp()
{
    // UTC in ISO form with milliseconds, the same form that the history view parses back with
    // Qt::ISODateWithMs before showing it as local time.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QVariantMap columnMap(const HistoryRecord& record, int HistoryRecord::*leftOut)
{
    QVariantMap columns{
        {operationColumn, textValue(record.operation)},
        {startedColumn, textValue(record.started)},
        {endedColumn, optionalValue(record.ended)},
        {frontendColumn, optionalValue(record.frontend)},
        {packagesColumn, optionalValue(record.packages)},
        {successColumn, optionalValue(record.success)},
        {errorColumn, optionalValue(record.error)},
        {rebootRequiredColumn, optionalValue(record.rebootRequired)},
    };
    // Only the record id can be left out. Passing &HistoryRecord::recordId omits it so that the
    // database assigns one. A null leftOut, or any other int member, still writes every column.
    if (leftOut != &HistoryRecord::recordId)
        columns.insert(historyRecordIdColumn, record.recordId);
    return columns;
}

bool readRow(const dovrel4::repo::RowView& view, HistoryRecord& record)
{
    const std::optional<int> recordId = optionalNumber(view.value(historyRecordIdColumn));
    const QVariant operation = view.value(operationColumn);
    const QVariant started = view.value(startedColumn);
    // The three required columns are checked before record is touched, so a rejected row leaves
    // the caller's record with its earlier values.
    if (!recordId || operation.isNull() || started.isNull())
        return false;
    record.recordId = *recordId;
    record.operation = operation.toString();
    record.started = started.toString();
    record.ended = optionalText(view.value(endedColumn));
    record.frontend = optionalText(view.value(frontendColumn));
    record.packages = optionalText(view.value(packagesColumn));
    record.success = optionalNumber(view.value(successColumn));
    record.error = optionalText(view.value(errorColumn));
    record.rebootRequired = optionalNumber(view.value(rebootRequiredColumn));
    return true;
}

} // namespace zentor::op
