#pragma once

#include <QIODevice>
#include <QStringList>

namespace pkgverify {

// The names of the zip entries that are flagged as symbolic links in their
// Unix file mode, read from the central directory of the archive whose
// container entry header lies at payloadOffset. Unpacking such an entry
// would create a link rather than a file. Empty when the archive cannot be
// opened (reading the payload reports that).
QStringList symbolicLinkEntries(QIODevice* device, qint64 payloadOffset);

} // namespace pkgverify
