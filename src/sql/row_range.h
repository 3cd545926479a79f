#pragma once

#include <QSqlQuery>

namespace dovrel4::repo {

// The rows of one executed select, for a range-for loop. Iterators share the
// query's result and position; iteration ends when the query stands on no
// valid row (after the last one, or at once when the statement failed).
class RowRange {
public:
    struct Sentinel {};

    class Iterator {
    public:
        explicit Iterator(const QSqlQuery& query) : query(query) {}
        const QSqlQuery& operator*() const { return query; }
        Iterator& operator++()
        {
            query.next();
            return *this;
        }
        bool operator!=(Sentinel) const { return query.isValid(); }

    private:
        QSqlQuery query;
    };

    // Moves the query onto its first row.
    explicit RowRange(QSqlQuery query);

    Iterator begin() const { return Iterator(query); }
    Sentinel end() const { return {}; }

    QSqlQuery query;
};

} // namespace dovrel4::repo
