#pragma once

#include <QUrl>

namespace zentor::util {

// The URL in the one form in which two spellings of the same address are
// equal: scheme and host in lower case, without the scheme's own port (80
// for http, 443 for https), and with the path "/" where a URL with a host
// has none, so that "HTTP://Host:80", "http://host/" and "http://host:80/"
// are one. The rest stays as it is. Every comparison of repositories (the
// credentials file's entries, the login that serves a request, the logins
// that a change forgets, the stored URLs that use them) goes through here.
QUrl inNormalForm(const QUrl& url);

} // namespace zentor::util
