#include "resolve/calculation_result.h"

namespace zentor::step {

QString joinPackageNames(const PackageNames& names)
{
    if (names.isEmpty())
        return QString();
    QString joined = names.constFirst();
    for (auto name = names.cbegin() + 1; name != names.cend(); ++name)
        joined += QStringLiteral(", ") + *name;
    return joined;
}

} // namespace zentor::step
