/*
 * Text forms of the auxiliary device data, for ids and debug output.
 */
#include "types/auxiliary.h"

namespace zentor::types {

QString coolerIdText(const Auxiliary::CoolerName& cooler)
{
    const quint64 id = (quint64{cooler.line} << 40) | (quint64{cooler.vendor} << 32)
                       | (quint64{cooler.pump_version} << 16) | quint64{cooler.radiator_size};
    return QStringLiteral("%1").arg(id, 0, 16);
}

QString auxiliaryText(const Auxiliary& auxiliary)
{
    if (auxiliary.deviceInfo)
        return QStringLiteral("Dev info for %1").arg(auxiliary.deviceInfo->display_name);
    return QStringLiteral("Empty aux");
}

QDebug operator<<(QDebug debug, const Auxiliary& auxiliary)
{
    // QDebug quotes the streamed string unless noquote is set.
    debug << auxiliaryText(auxiliary);
    return debug;
}

} // namespace zentor::types
