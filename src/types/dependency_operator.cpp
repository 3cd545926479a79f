/*
 * Converts dependency operators to and from their text through one table indexed by enumerator
 * number.
 */
#include "types/dependency_operator.h"

#include "types/enum_text.h"

namespace zentor::types {

namespace {

// Index 0 is the empty text, so "" parses to Any and Any prints as "".
const std::array<QString, 7> operatorTexts{
    QStringLiteral(""),   QStringLiteral("=="), QStringLiteral("!="), QStringLiteral(">"),
    QStringLiteral(">="), QStringLiteral("<"),  QStringLiteral("<="),
};

} // namespace

std::optional<DependencyOperator> dependencyOperatorFromString(const QString& text)
{
    return enumFromText<DependencyOperator>(operatorTexts, text);
}

QString dependencyOperatorToString(DependencyOperator op)
{
    // An out-of-range number also gives "".
    return enumText(operatorTexts, op).value_or(QString());
}

} // namespace zentor::types
