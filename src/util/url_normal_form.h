#pragma once

#include <QUrl>

namespace zentor::util {

// The URL in the one form in which two spellings of the same address are
// equal: scheme and host in lower case, and without the scheme's own port
// (80 for http, 443 for https), so that "HTTP://Host:80/repo/" and
// "http://host/repo/" are one. The rest stays as it is.
QUrl inNormalForm(const QUrl& url);

} // namespace zentor::util
