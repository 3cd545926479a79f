#include "sql/specification.h"

#include <QJsonArray>
#include <QJsonDocument>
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
    // The list is one value, a JSON array that SQLite takes apart: SQLite
    // binds only so many parameters, and its parser spends time that grows
    // with the square of their number on named ones (44 s for a snapshot of
    // 30,000 packages).
    const QString boundName = QLatin1Char(':') + bindPrefix + column + QStringLiteral("_list");
    where.bindings.insert(boundName, QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(values))
                                                           .toJson(QJsonDocument::Compact)));
    const QString list = QStringLiteral("(\"%1\" in (select \"value\" from json_each(%2)))").arg(column, boundName);
    where.text = where.text.isEmpty() ? QStringLiteral("where ") + list : where.text + QStringLiteral(" and ") + list;
    return where;
}

} // namespace dovrel4::repo
