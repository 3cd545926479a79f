/*
 * Builds SQL text and named bindings for select, insert, update and delete. A Specification
 * supplies the where clause and its bindings; each builder splices that clause after its head,
 * adds ordering and a limit for selects, and ends with a semicolon. updateStatement asks the
 * specification for names prefixed cond_ and names its own values upd_, so a column that is both
 * set and tested gets two distinct bindings.
 */
#include "sql/statement.h"

#include "sql/specification.h"

#include <QStringList>
#include <QtGlobal>

namespace dovrel4::repo {

QString comparisonText(Comparison comparison)
{
    switch (comparison) {
    case Comparison::Equal:
        return QStringLiteral("=");
    case Comparison::NotEqual:
        return QStringLiteral("<>");
    case Comparison::Less:
        return QStringLiteral("<");
    case Comparison::LessOrEqual:
        return QStringLiteral("<=");
    case Comparison::Greater:
        return QStringLiteral(">");
    case Comparison::GreaterOrEqual:
        return QStringLiteral(">=");
    }
    // Reached only for a value outside the enumeration; qFatal ends the process, so no return
    // follows.
    qFatal("Unhandled enumerator value");
}

Statement buildWhereClause(const std::vector<Condition>& conditions, const QString& bindPrefix)
{
    // No conditions yields an empty Statement, which every builder reads as no where clause, so
    // all rows are selected.
    if (conditions.empty())
        return {};
    Statement where;
    QStringList parts;
    for (const Condition& condition : conditions) {
        // The binding name is the prefix plus the column: with prefix cond_, a GreaterOrEqual
        // condition on age becomes ("age" >= :cond_age). Two conditions on one column would share
        // that name, and the later insert would replace the earlier value.
        const QString boundName = bindPrefix + condition.column;
        where.bindings.insert(QLatin1Char(':') + boundName, condition.value);
        parts << QStringLiteral("(\"%1\" %2 :%3)")
                     .arg(condition.column, comparisonText(condition.comparison), boundName);
    }
    where.text = QStringLiteral("where ") + parts.join(QStringLiteral(" and "));
    return where;
}

Statement appendWhereClause(const QString& head, const Specification& specification)
{
    // An empty prefix is used because a delete has no other bindings that could clash.
    Statement where = specification.whereClause(QString());
    Statement statement{head, where.bindings};
    if (!where.text.isEmpty())
        statement.text += QLatin1Char(' ') + where.text;
    statement.text += QLatin1Char(';');
    return statement;
}

Statement selectStatement(const QString& table, const QString& columns,
                          const Specification& specification, int limit,
                          std::optional<OrderBy> orderBy)
{
    Statement where = specification.whereClause(QString());
    Statement statement{QStringLiteral("select %1 from \"%2\"").arg(columns, table), where.bindings};
    if (!where.text.isEmpty())
        statement.text += QLatin1Char(' ') + where.text;
    // An ordering with an empty column name counts as no ordering.
    if (orderBy && !orderBy->column.isEmpty()) {
        const QString direction = orderBy->order == SortOrder::Descending ? QStringLiteral("desc")
                                                                          : QStringLiteral("asc");
        statement.text += QStringLiteral(" order by \"%1\" %2").arg(orderBy->column, direction);
    }
    // A limit of zero or less, such as the default -1, adds no limit clause.
    if (limit > 0)
        statement.text += QStringLiteral(" limit \"%1\"").arg(limit);
    statement.text += QLatin1Char(';');
    return statement;
}

Statement insertStatement(const QVariantMap& values, const QString& table)
{
    // The columns are the map's keys in key order, each bound as :key to match the placeholders
    // from insertText: {name: "a", id: 3} on table t gives insert into t(id,name)
    // values(:id,:name);
    Statement statement{insertText(table, values.keys()), {}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        statement.bindings.insert(QLatin1Char(':') + it.key(), it.value());
    return statement;
}

QString insertText(const QString& table, const QStringList& columns)
{
    QStringList names;
    for (const QString& column : columns)
        names << QLatin1Char(':') + column;
    return QStringLiteral("insert into ") + table + QLatin1Char('(') + columns.join(QLatin1Char(','))
        + QStringLiteral(") values(") + names.join(QLatin1Char(',')) + QStringLiteral(");");
}

Statement updateStatement(const QVariantMap& values, const QString& table,
                          const Specification& specification)
{
    Statement statement;
    QStringList assignments;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A column named name becomes name= :upd_name, bound to the record's value.
        statement.bindings.insert(QStringLiteral(":upd_") + it.key(), it.value());
        assignments << it.key() + QStringLiteral("= :upd_") + it.key();
    }
    const Statement where = specification.whereClause(QStringLiteral("cond_"));
    for (auto it = where.bindings.cbegin(); it != where.bindings.cend(); ++it)
        statement.bindings.insert(it.key(), it.value());
    statement.text = QStringLiteral("update ") + table + QStringLiteral(" set ")
        + assignments.join(QStringLiteral(", "));
    if (!where.text.isEmpty())
        statement.text += QLatin1Char(' ') + where.text;
    statement.text += QLatin1Char(';');
    return statement;
}

Statement deleteStatement(const QString& table, const Specification& specification)
{
    return appendWhereClause(QStringLiteral("delete from ") + table, specification);
}

} // namespace dovrel4::repo
