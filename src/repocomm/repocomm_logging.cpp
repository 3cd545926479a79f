/*
 * Defines the four logging categories, each showing info messages and above unless configured
 * otherwise.
 */
#include "repocomm/repocomm_logging.h"

namespace zentor::repocomm {

Q_LOGGING_CATEGORY(fileDownloadLog, "zentor.filedownload", QtInfoMsg)
Q_LOGGING_CATEGORY(authLog, "zentor.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(metadataLog, "zentor.mdata", QtInfoMsg)
Q_LOGGING_CATEGORY(packageParserLog, "zel.package.parser", QtInfoMsg)

} // namespace zentor::repocomm
