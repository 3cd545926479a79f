#include "repocomm/repocomm_logging.h"

namespace zentor::repocomm {

Q_LOGGING_CATEGORY(fileDownloadLog, "zentor.filedownload", QtInfoMsg)
Q_LOGGING_CATEGORY(authLog, "zentor.auth", QtInfoMsg)

} // namespace zentor::repocomm
