#pragma once

#include "registry/package_filter.h"
#include "registry/registry_error.h"
#include "registry/registry_names.h"
#include "sql/specification.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// Small pieces that the registry's operations share.
namespace zentor::registry {

// The rows whose column equals the value: the selection nearly every registry
// operation makes.
inline dovrel4::repo::GenericSpecification rowsWhere(const QString& column, const QVariant& value)
{
    return dovrel4::repo::GenericSpecification(
        dovrel4::repo::Condition{column, value, dovrel4::repo::Comparison::Equal});
}

// The "type" text of the packages that a filter keeps; empty for Any, which
// keeps every type.
inline QString packageTypeText(PackageFilter filter)
{
    switch (filter) {
    case PackageFilter::Installed:
        return packageType::installed;
    case PackageFilter::Repository:
        return packageType::repository;
    case PackageFilter::Any:
        break;
    }
    return {};
}

// The "packages" rows that a filter keeps.
inline dovrel4::repo::GenericSpecification packagesOfType(PackageFilter filter)
{
    dovrel4::repo::GenericSpecification specification{};
    if (filter != PackageFilter::Any)
        specification.addCondition({column::type, packageTypeText(filter)});
    return specification;
}

// The "package_id" of every row, in the rows' order.
template <class Row>
std::vector<int> packageIdsOf(const std::vector<Row>& rows)
{
    std::vector<int> ids;
    ids.reserve(rows.size());
    for (const Row& row : rows)
        ids.push_back(row.package_id);
    return ids;
}

// Sizes share one 64-bit INTEGER column each; -1 stands for an absent size.
inline qint64 sizeColumn(std::optional<quint64> size)
{
    return size ? static_cast<qint64>(*size) : -1;
}

inline err::Error sqlError(const QString& message)
{
    return err::Error{err::ErrorCode::SqlError, message};
}

// What an operation that needs a transaction of its own reports when it is
// called while one is already open on the connection.
inline err::Error beginTransactionError()
{
    return sqlError(QStringLiteral("Failed to begin a transaction."));
}

} // namespace zentor::registry
