#include "repocomm/error.h"

namespace zentor::repocomm {

QDebug operator<<(QDebug debug, const Error& error)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Error(" << error.code << ", " << error.message << ')';
    return debug;
}

} // namespace zentor::repocomm
