#include "sql/specification.h"

namespace dovrel4::repo {

GenericSpecification::GenericSpecification(const Condition& condition) : conditions{condition} {}

GenericSpecification::GenericSpecification(std::initializer_list<Condition> conditions)
    : conditions(conditions)
{
}

void GenericSpecification::addCondition(const Condition& condition)
{
    conditions.push_back(condition);
}

Statement GenericSpecification::whereClause(const QString& bindPrefix) const
{
    return buildWhereClause(conditions, bindPrefix);
}

SubselectSpecification::SubselectSpecification(const QString& column, const QString& table,
                                               const QString& selectedColumn,
                                               const Specification& inner)
    : column(column), table(table), selectedColumn(selectedColumn), inner(inner)
{
}

Statement SubselectSpecification::whereClause(const QString& bindPrefix) const
{
    Statement where = inner.whereClause(bindPrefix);
    QString selection = QStringLiteral("select \"%1\" from \"%2\"").arg(selectedColumn, table);
    if (!where.text.isEmpty())
        selection += QLatin1Char(' ') + where.text;
    where.text = QStringLiteral("where (\"%1\" in (%2))").arg(column, selection);
    return where;
}

} // namespace dovrel4::repo
