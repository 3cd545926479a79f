#pragma once

#include <QString>

#include <optional>

namespace zentor::types {

// The version constraint of a dependency; stored and exchanged by its text.
enum class DependencyOperator : int {
    Any = 0,
    Equal = 1,
    NotEqual = 2,
    Greater = 3,
    GreaterOrEqual = 4,
    Less = 5,
    LessOrEqual = 6,
};

// "" gives Any, "==", "!=", ">", ">=", "<", "<=" the others; the comparison is
// exact, so any other text (a blank included) gives no value.
std::optional<DependencyOperator> dependencyOperatorFromString(const QString& text);

// The operator's text; Any, and a number outside the enumeration, give "".
QString dependencyOperatorToString(DependencyOperator op);

} // namespace zentor::types
