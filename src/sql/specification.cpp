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

} // namespace dovrel4::repo
