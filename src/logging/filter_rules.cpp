/*
 * "a=true;b=false" and "a=true\nb=false", with a written backslash-n, both become the two lines
 * "a=true" and "b=false".
 */
#include "logging/filter_rules.h"

namespace zentor::logging {

QString filterRulesText(const QStringList& rules)
{
    QString text = rules.join(QLatin1Char('\n'));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1Char(';'), QLatin1Char('\n'));
    return text;
}

} // namespace zentor::logging
