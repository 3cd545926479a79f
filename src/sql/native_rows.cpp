/*
 * Reads select results straight through SQLite on the handle of a Qt connection. NativeCursor
 * prepares the statement, binds each parameter by name from the Statement's bindings, and steps
 * one row per next(). NativeRow reads the columns of whatever row the statement stands on, so it
 * holds only until the next step. Any failure sets done and keeps the error text, which
 * forEachNativeRow returns after handing each row to its visitor.
 */
#include "sql/native_rows.h"

#include "sql/native_database.h"
#include "sql/native_handle.h"
#include "sql/sql_logging.h"

#include <QSqlDatabase>

#include <sqlite3.h>

#include <memory>

namespace dovrel4::repo {

namespace {

bool bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    // Int, LongLong, UInt and Bool bind as 64-bit integers; any other type, a double included,
    // binds as its text from toString.
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    default: {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, since text is destroyed when this
        // function returns.
        return sqlite3_bind_text(statement, index, text.constData(), text.size(), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    }
}

} // namespace

bool NativeRow::isNull(int column) const
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

QString NativeRow::text(int column) const
{
    // sqlite3_column_text is called before sqlite3_column_bytes so that the byte count is that of
    // the UTF-8 text just produced.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

qint64 NativeRow::integer(int column) const
{
    return sqlite3_column_int64(statement, column);
}

QVariant NativeRow::value(int column) const
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    case SQLITE_NULL:
        return QVariant();
    default:
        return text(column);
    }
}

QStringList NativeRow::columnNames() const
{
    QStringList names;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
        names << QString::fromUtf8(sqlite3_column_name(statement, column));
    return names;
}

NativeCursor::NativeCursor(const Statement& statement, const util::DbConnection& connection)
    : database(util::nativeHandle(QSqlDatabase::database(connection.connectionName(), true))),
      prepared(nullptr, sqlite3_finalize), current(nullptr)
{
    if (!database) {
        done = true;
        error = QStringLiteral("The connection has no SQLite handle.");
        qCWarning(lcRepo) << *error;
        return;
    }
    const QByteArray text = statement.text.toUtf8();
    sqlite3_stmt* made = nullptr;
    const int status = sqlite3_prepare_v2(database, text.constData(), text.size(), &made, nullptr);
    prepared.reset(made);
    if (status != SQLITE_OK) {
        fail();
        return;
    }
    current = NativeRow(made);
    // By position, each parameter's value found by its name: a look-up of
    // each name's position would search all of them, every time.
    const int parameters = sqlite3_bind_parameter_count(made);
    for (int index = 1; index <= parameters; ++index) {
        // SQLite reports the name with its prefix character, such as ":id"; a nameless "?"
        // parameter gives an empty name.
        const auto value = statement.bindings.constFind(QString::fromUtf8(sqlite3_bind_parameter_name(made, index)));
        if (value == statement.bindings.cend() || !bind(made, index, *value)) {
            fail();
            return;
        }
    }
}

bool NativeCursor::next()
{
    // Stepping again after SQLITE_DONE would start the select over, so a finished or failed cursor
    // stays finished.
    if (done)
        return false;
    const int stepped = sqlite3_step(prepared.get());
    if (stepped == SQLITE_ROW)
        return true;
    if (stepped != SQLITE_DONE)
        fail();
    done = true;
    return false;
}

void NativeCursor::fail()
{
    done = true;
    error = dovrel4::util::failureText(database);
    qCWarning(lcRepo) << *error;
}

std::optional<QString> forEachNativeRow(const Statement& statement, const util::DbConnection& connection,
                                        const std::function<void(const NativeRow&)>& visitor)
{
    NativeCursor cursor(statement, connection);
    // The row refers to the statement's current step, so the visitor must not keep it past its
    // call.
    while (cursor.next())
        visitor(cursor.row());
    return cursor.failure();
}

} // namespace dovrel4::repo
