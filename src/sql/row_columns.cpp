/*
 * Reads typed members of a record out of a RowView by column name. Each required read ANDs its
 * success into readable, so one bad column marks the whole row unreadable while the later reads
 * still run. Optional reads never touch readable; they turn NULL or an unconvertible value into an
 * empty optional.
 */
#include "sql/row_columns.h"

#include <QVariant>

#include <type_traits>

namespace dovrel4::repo {

namespace {

// False when the value is NULL or does not convert to the member's type.
template <class Number>
bool readNumber(const QVariant& value, Number& member)
{
    bool converted = false;
    Number number = 0;
    if constexpr (std::is_same_v<Number, int>)
        number = value.toInt(&converted);
    else
        number = value.toLongLong(&converted);
    // The conversion runs first and is kept only for a non-NULL value that converted, so the
    // member is left untouched on failure: a text "12a" leaves an int member at its earlier value.
    if (value.isNull() || !converted)
        return false;
    member = number;
    return true;
}

// The number, or none for NULL or a value that does not convert.
template <class Number>
std::optional<Number> optionalNumber(const QVariant& value)
{
    Number number = 0;
    if (readNumber(value, number))
        return number;
    return std::nullopt;
}

} // namespace

ColumnReader& ColumnReader::read(const QString& column, int& member)
{
    // readNumber is called before the && test, so each member is still filled where it can be,
    // even after an earlier column failed.
    readable = readNumber(row.value(column), member) && readable;
    return *this;
}

ColumnReader& ColumnReader::read(const QString& column, qint64& member)
{
    readable = readNumber(row.value(column), member) && readable;
    return *this;
}

ColumnReader& ColumnReader::read(const QString& column, QString& member)
{
    const QVariant value = row.value(column);
    // Only NULL fails the row; a non-NULL value of any type is taken as its text form, so an empty
    // string is readable.
    if (value.isNull())
        readable = false;
    else
        member = value.toString();
    return *this;
}

ColumnReader& ColumnReader::read(const QString& column, std::optional<int>& member)
{
    member = optionalNumber<int>(row.value(column));
    return *this;
}

ColumnReader& ColumnReader::read(const QString& column, std::optional<qint64>& member)
{
    member = optionalNumber<qint64>(row.value(column));
    return *this;
}

ColumnReader& ColumnReader::read(const QString& column, std::optional<QString>& member)
{
    const QVariant value = row.value(column);
    if (value.isNull())
        member.reset();
    else
        member = value.toString();
    return *this;
}

} // namespace dovrel4::repo
