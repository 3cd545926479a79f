#include "sql/specification.h"

#include <QStringList>

#include <utility>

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
                                               const QString& selectedColumn, const Specification& inner,
                                               RowAccess access)
    : column(column), table(table), selectedColumn(selectedColumn), inner(inner), access(access)
{
}

Statement SubselectSpecification::whereClause(const QString& bindPrefix) const
{
    Statement where = inner.whereClause(bindPrefix);
    QString selection = QStringLiteral("select \"%1\" from \"%2\"").arg(selectedColumn, table);
    if (!where.text.isEmpty())
        selection += QLatin1Char(' ') + where.text;
    // SQLite uses no index for a column written as an expression (+column).
    const QString outer = access == RowAccess::ByScan ? QStringLiteral("+") : QString();
    where.text = QStringLiteral("where (%1\"%2\" in (%3))").arg(outer, column, selection);
    return where;
}

ValueListSpecification::ValueListSpecification(const QString& column, QVariantList values,
                                               GenericSpecification further)
    : column(column), values(std::move(values)), further(std::move(further))
{
}

Statement ValueListSpecification::whereClause(const QString& bindPrefix) const
{
    Statement where = further.whereClause(bindPrefix);
    QStringList names;
    for (int index = 0; index < values.size(); ++index) {
        const QString boundName = QStringLiteral("%1%2_%3").arg(bindPrefix, column).arg(index);
        where.bindings.insert(QLatin1Char(':') + boundName, values.at(index));
        names << QLatin1Char(':') + boundName;
    }
    const QString list = QStringLiteral("(\"%1\" in (%2))").arg(column, names.join(QStringLiteral(", ")));
    where.text = where.text.isEmpty() ? QStringLiteral("where ") + list : where.text + QStringLiteral(" and ") + list;
    return where;
}

} // namespace dovrel4::repo
