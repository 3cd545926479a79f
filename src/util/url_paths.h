#pragma once

#include <QString>
#include <QUrl>

namespace zentor::util {

// The URLs that the program makes from a judged one (a repository's list,
// the files that the list names) are joined as the URL is written: an
// encoded "/" ("%2F", as in "projects/group%2Fvaro/") is part of a folder's
// name, as the server reads it, where a path decoded and joined made it a
// folder of its own and the request went elsewhere.

// A decoded text (a file name, a relative path that a list gives) as a
// URL's path writes it: each character that a path does not hold as it is
// percent-encoded, each "/" kept as a separator.
QString asEncodedPath(const QString& decoded);

// The URL with the path, written encoded, in place of its own.
QUrl withEncodedPath(QUrl url, const QString& encodedPath);

} // namespace zentor::util
