/*
 * Defines the package operation's logging category and a fatal exit under it.
 */
#include "op/pkg_logging.h"

// Info messages and above are enabled by default.
Q_LOGGING_CATEGORY(lcPkg, "zentor.pkg", QtInfoMsg)

namespace zentor::op {

void pkgFatal(const char* message)
{
    QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcPkg().categoryName())
        .fatal("%s", message);
}

} // namespace zentor::op
