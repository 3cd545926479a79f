#pragma once

#include <QString>
#include <QStringList>

namespace zentor::logging {

// The text for QLoggingCategory::setFilterRules from the rule entries of the
// settings: one rule a line, where an entry may hold several rules separated by
// ";" or by a written backslash-n.
QString filterRulesText(const QStringList& rules);

} // namespace zentor::logging
