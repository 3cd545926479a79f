#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace dovrel4::repo {

// Builds the column map of one row record, member by member. An int member
// that is the one to leave out (the row id the database assigns) is skipped.
// A required text column always receives text (a null string is written as
// the empty text); an empty optional text is SQL NULL.
template <class Row>
class ColumnMapWriter {
public:
    ColumnMapWriter(const Row& row, int Row::*leftOut) : row(row), leftOut(leftOut) {}

    ColumnMapWriter& add(const QString& column, int Row::*member)
    {
        if (member != leftOut)
            values.insert(column, row.*member);
        return *this;
    }
    ColumnMapWriter& add(const QString& column, qint64 Row::*member)
    {
        values.insert(column, row.*member);
        return *this;
    }
    ColumnMapWriter& add(const QString& column, QString Row::*member)
    {
        const QString& text = row.*member;
        values.insert(column, text.isNull() ? QStringLiteral("") : text);
        return *this;
    }
    ColumnMapWriter& add(const QString& column, std::optional<QString> Row::*member)
    {
        const std::optional<QString>& text = row.*member;
        values.insert(column, text ? QVariant(text->isNull() ? QStringLiteral("") : *text)
                                   : QVariant());
        return *this;
    }
    ColumnMapWriter& add(const QString& column, std::optional<int> Row::*member)
    {
        const std::optional<int>& number = row.*member;
        values.insert(column, number ? QVariant(*number) : QVariant());
        return *this;
    }
    ColumnMapWriter& add(const QString& column, std::optional<qint64> Row::*member)
    {
        const std::optional<qint64>& number = row.*member;
        values.insert(column, number ? QVariant(*number) : QVariant());
        return *this;
    }

    QVariantMap map() const { return values; }

private:
    const Row& row;
    int Row::*leftOut;
    QVariantMap values;
};

// Reads the columns of a row, by name, into the members
// of a record. A NULL in a required column, or an integer column whose value
// does not convert, makes the row unreadable (ok() turns false); an optional
// member takes no value from such a column instead.
class ColumnReader {
public:
    explicit ColumnReader(const RowView& row) : row(row) {}

    ColumnReader& read(const QString& column, int& member);
    ColumnReader& read(const QString& column, qint64& member);
    ColumnReader& read(const QString& column, QString& member);
    ColumnReader& read(const QString& column, std::optional<QString>& member);
    // NULL, or a value that does not convert, leaves the optional empty.
    ColumnReader& read(const QString& column, std::optional<int>& member);
    ColumnReader& read(const QString& column, std::optional<qint64>& member);

    bool ok() const { return readable; }

private:
    const RowView& row;
    bool readable = true;
};

} // namespace dovrel4::repo
