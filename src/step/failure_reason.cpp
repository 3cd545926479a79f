/*
 * Drops one trailing full stop and leaves any other text unchanged.
 */
#include "step/failure_reason.h"

namespace zentor::step {

QString withoutFullStop(const QString& text)
{
    return text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text;
}

} // namespace zentor::step
