#include "registry/registry_error.h"

#include <QMetaEnum>

namespace zentor::registry::err {

QString errorCodeName(ErrorCode code)
{
    return QString::fromLatin1(QMetaEnum::fromType<ErrorCode>().valueToKey(static_cast<int>(code)));
}

} // namespace zentor::registry::err
