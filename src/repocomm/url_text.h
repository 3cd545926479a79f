#pragma once

#include <QString>
#include <QUrl>

namespace zentor::repocomm {

// A URL as it may appear in logs and messages: never with its login.
QString urlForLog(const QUrl& url);

} // namespace zentor::repocomm
