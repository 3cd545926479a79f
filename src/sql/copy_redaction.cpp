/*
 * Rewrites chosen column values in an SQLite copy and tells whether a copy still holds any.
 * redactCopy disables double-quoted string literals, turns on secure_delete and opens a
 * transaction. Then, for each redaction, it first collects every change with replacementsOf and
 * only then writes them with replace, before one COMMIT. showsRedacted runs the same collection
 * without writing and stops at the first redaction that would change a row. Every statement is
 * held in a PreparedStatement, which finalizes it on each return path.
 */
#include "sql/copy_redaction.h"

#include "sql/native_database.h"

#include <sqlite3.h>

#include <expected>
#include <memory>

namespace dovrel4::util {

namespace {

using PreparedStatement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

std::expected<PreparedStatement, QString> prepare(sqlite3* database, const QString& statement)
{
    const QByteArray text = statement.toUtf8();
    sqlite3_stmt* made = nullptr;
    const int status = sqlite3_prepare_v2(database, text.constData(), int(text.size()), &made, nullptr);
    // Wrapped before the status is checked, so a statement made by a failed prepare is still
    // finalized.
    PreparedStatement prepared(made, sqlite3_finalize);
    if (status != SQLITE_OK)
        return std::unexpected(failureText(database));
    return prepared;
}

QString quotedName(const QString& name)
{
    // Doubles inner quotes so any table or column name stays one identifier: a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

struct Replacement {
    sqlite3_int64 rowId = 0;
    QByteArray value;
};

// What the redaction changes, gathered before any of it is written: a table
// changed while it is read may be read in another order.
std::expected<std::vector<Replacement>, QString> replacementsOf(sqlite3* copy, const CopyRedaction& redaction)
{
    const QString column = quotedName(redaction.column);
    const std::expected<PreparedStatement, QString> select = prepare(
        copy, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %1 IS NOT NULL;").arg(column, quotedName(redaction.table)));
    if (!select)
        return std::unexpected(select.error());
    std::vector<Replacement> replacements;
    int stepped = SQLITE_ROW;
    // stepped keeps the last result, so that a row error, which also ends the loop, is told apart
    // from SQLITE_DONE below.
    while ((stepped = sqlite3_step(select->get())) == SQLITE_ROW) {
        // A text's bytes as they are held, not converted.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select->get(), 1));
        // The length is read after the blob pointer, and a null pointer, as SQLite gives for an
        // empty value, becomes an empty view.
        const std::string_view held(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(select->get(), 1)));
        if (!redaction.mayChange(held))
            continue;
        const QString value = QString::fromUtf8(held.data(), qsizetype(held.size()));
        // Only values whose redacted text differs are recorded, so unchanged rows cost no UPDATE.
        if (const QString redacted = redaction.redacted(value); redacted != value)
            replacements.push_back({.rowId = sqlite3_column_int64(select->get(), 0), .value = redacted.toUtf8()});
    }
    if (stepped != SQLITE_DONE)
        return std::unexpected(failureText(copy));
    return replacements;
}

std::optional<QString> replace(sqlite3* copy, const CopyRedaction& redaction,
                               const std::vector<Replacement>& replacements)
{
    if (replacements.empty())
        return std::nullopt;
    const std::expected<PreparedStatement, QString> update =
        prepare(copy, QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2;")
                          .arg(quotedName(redaction.table), quotedName(redaction.column)));
    if (!update)
        return update.error();
    for (const Replacement& replacement : replacements) {
        // Reset lets the one prepared UPDATE run again for the next row; SQLITE_STATIC works
        // because the bytes stay in replacements until the step is done.
        sqlite3_reset(update->get());
        if (sqlite3_bind_text(update->get(), 1, replacement.value.constData(), int(replacement.value.size()),
                              SQLITE_STATIC)
                != SQLITE_OK
            || sqlite3_bind_int64(update->get(), 2, replacement.rowId) != SQLITE_OK
            || sqlite3_step(update->get()) != SQLITE_DONE)
            return failureText(copy);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> redactCopy(sqlite3* copy, const std::vector<CopyRedaction>& redactions)
{
    if (redactions.empty())
        return std::nullopt;
    // A column that the table lacks is an error, not a text of its name
    // that no value is taken from.
    sqlite3_db_config(copy, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // A value replaced in place leaves its bytes in the page, and one that
    // moves leaves a freed page: both are overwritten instead.
    if (const std::optional<QString> failed = executeNative(copy, "PRAGMA secure_delete = ON; BEGIN;"))
        return failed;
    for (const CopyRedaction& redaction : redactions) {
        const std::expected<std::vector<Replacement>, QString> replacements = replacementsOf(copy, redaction);
        if (!replacements)
            return replacements.error();
        if (const std::optional<QString> failed = replace(copy, redaction, *replacements))
            return failed;
    }
    return executeNative(copy, "COMMIT;");
}

std::expected<bool, QString> showsRedacted(sqlite3* copy, const std::vector<CopyRedaction>& redactions)
{
    sqlite3_db_config(copy, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    for (const CopyRedaction& redaction : redactions) {
        const std::expected<std::vector<Replacement>, QString> replacements = replacementsOf(copy, redaction);
        if (!replacements)
            return std::unexpected(replacements.error());
        // One pending change is enough; later redactions are not read.
        if (!replacements->empty())
            return true;
    }
    return false;
}

} // namespace dovrel4::util
