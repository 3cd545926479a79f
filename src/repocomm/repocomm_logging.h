#pragma once

#include <QLoggingCategory>

namespace zentor::repocomm {

Q_DECLARE_LOGGING_CATEGORY(fileDownloadLog)
Q_DECLARE_LOGGING_CATEGORY(authLog)

} // namespace zentor::repocomm
