/*
 * Prints errors for the debug log, and wraps a list reader's error with the URL of that list.
 */
#include "repocomm/error.h"

#include "util/url_credentials.h"

namespace zentor::repocomm {

QDebug operator<<(QDebug debug, const Error& error)
{
    QDebugStateSaver saver(debug);
    // Prints, for example, Error(FormatError, "bad"); the saver restores the spacing state
    // afterwards.
    debug.nospace() << "Error(" << error.code << ", " << error.message << ')';
    return debug;
}

Error unreadableList(const QUrl& listUrl, const Error& reason)
{
    // The URL is shown in its form for logs, and only the message is changed.
    return Error(reason.code, QStringLiteral("The package list of %1 cannot be read: %2")
                                  .arg(util::urlForLog(listUrl), reason.message));
}

} // namespace zentor::repocomm
