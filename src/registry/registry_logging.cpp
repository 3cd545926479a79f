#include "registry/registry_logging.h"

namespace zentor::registry {

Q_LOGGING_CATEGORY(lcPkgReg, "zentor.pkgreg", QtInfoMsg)

} // namespace zentor::registry
