#pragma once

#include "sql/statement.h"

#include <QVariantList>

#include <initializer_list>
#include <vector>

namespace dovrel4::repo {

// Describes a set of rows of one table. Specifications are stack values passed
// by const reference; none is ever destroyed through a pointer to this base,
// hence the protected, non-virtual destructor.
class Specification {
public:
    // The where clause ("" or "where ...") with every binding name made of
    // ":" + bindPrefix + column.
    virtual Statement whereClause(const QString& bindPrefix) const = 0;

protected:
    Specification() = default;
    Specification(const Specification&) = default;
    Specification& operator=(const Specification&) = default;
    ~Specification() = default;
};

// All conditions must hold; no condition selects every row. A column may occur
// in one condition only, because binding names are made from the column.
class GenericSpecification : public Specification {
public:
    explicit GenericSpecification(const Condition& condition);
    GenericSpecification(std::initializer_list<Condition> conditions);

    void addCondition(const Condition& condition);
    Statement whereClause(const QString& bindPrefix) const override;

    std::vector<Condition> conditions;
};

// How the database finds the rows of a condition on an indexed column:
// through the index, which suits a few rows, or by reading the whole table,
// which is quicker when most of its rows are wanted (the index would be read
// besides, and the rows in its order rather than the table's).
enum class RowAccess { ByIndex, ByScan };

// The rows whose column holds one of the values that a select of another
// table's column gives, that table's rows chosen by an inner specification:
// where ("column" in (select "selectedColumn" from "table" <inner where>)),
// with a "+" before the outer column when the rows are to be read ByScan.
// Lets one statement work through a whole set of rows (for example every row
// that belongs to the packages of one type) in a single pass. The inner
// specification must outlive this one.
class SubselectSpecification : public Specification {
public:
    SubselectSpecification(const QString& column, const QString& table, const QString& selectedColumn,
                           const Specification& inner, RowAccess access = RowAccess::ByIndex);

    Statement whereClause(const QString& bindPrefix) const override;

private:
    QString column;
    QString table;
    QString selectedColumn;
    const Specification& inner;
    RowAccess access;
};

// The rows whose column holds one of the values, where further
// conditions hold too:
// where (<further conditions>) and ("column" in (select "value" from json_each(:column_list))),
// the values bound as one JSON array (texts and numbers), so that a list of
// any length is one binding.
class ValueListSpecification : public Specification {
public:
    ValueListSpecification(const QString& column, QVariantList values,
                           GenericSpecification further = GenericSpecification{});

    Statement whereClause(const QString& bindPrefix) const override;

private:
    QString column;
    QVariantList values;
    GenericSpecification further;
};

template <class Base>
class AllRowsSpecification : public Base {
public:
    Statement whereClause(const QString&) const override { return {}; }
};

} // namespace dovrel4::repo
