#pragma once

#include <QString>
#include <QUrl>

namespace zentor::repocomm {

// A URL as it may appear in logs and messages: never with its password.
QString urlForLog(const QUrl& url);

// Replaces every spelling of the URL with its password in the text by the
// URL without it; network errors quote the URL they failed on.
QString withoutPassword(QString text, const QUrl& url);

} // namespace zentor::repocomm
