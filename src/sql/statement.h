#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace dovrel4::repo {

class Specification;

// One SQL statement: its text and its named bindings (":" + prefix + column).
// Values only ever travel in the bindings, never in the text.
struct Statement {
    QString text;
    QVariantMap bindings;
};

enum class Comparison : int {
    Equal = 0,
    NotEqual = 1,
    Less = 2,
    LessOrEqual = 3,
    Greater = 4,
    GreaterOrEqual = 5,
};

struct Condition {
    QString column;
    QVariant value;
    Comparison comparison = Comparison::Equal;
};

enum class SortOrder : int {
    Ascending = 0,
    Descending = 1,
};

struct OrderBy {
    QString column;
    SortOrder order = SortOrder::Ascending;
};

// The operator text of a comparison; a value outside the enumeration is fatal.
QString comparisonText(Comparison comparison);

// "where (\"a\" = :pa) and ..." with one binding per condition; empty without conditions.
Statement buildWhereClause(const std::vector<Condition>& conditions, const QString& bindPrefix);

// head, the where clause of the given Specification (when it has one) and ";".
Statement appendWhereClause(const QString& head, const Specification& specification);

// A limit of 0 or less adds no limit clause; an order with an empty column adds none.
Statement selectStatement(const QString& table, const QString& columns,
                          const Specification& specification, int limit,
                          std::optional<OrderBy> orderBy);
Statement insertStatement(const QVariantMap& values, const QString& table);
// The text of an insert of the columns in the order given, each bound as
// ":" + column.
QString insertText(const QString& table, const QStringList& columns);
Statement updateStatement(const QVariantMap& values, const QString& table,
                          const Specification& specification);
Statement deleteStatement(const QString& table, const Specification& specification);

} // namespace dovrel4::repo
