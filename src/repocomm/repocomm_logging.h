#pragma once

#include <QLoggingCategory>

namespace zentor::repocomm {

Q_DECLARE_LOGGING_CATEGORY(fileDownloadLog)
Q_DECLARE_LOGGING_CATEGORY(authLog)
Q_DECLARE_LOGGING_CATEGORY(metadataLog)
// Shared by the two metadata readers.
Q_DECLARE_LOGGING_CATEGORY(packageParserLog)

} // namespace zentor::repocomm
