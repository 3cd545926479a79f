#pragma once

#include <QUrl>

namespace zentor::util {

// Whether the request line of an http or https URL, or of a URL below it
// where its path ends with "/" (a repository's folder, whose list and files
// are requested), would carry another path than the URL writes. The network
// layer writes the request line with the path's dot segments resolved, and
// its resolving also takes a segment of a dot and one character that more
// of the path follows for one: "/r/.a/list" goes out as "/r//list" (and so
// do ".1", ".%C3%A9" and "%2Ea", which the URL holds as ".a"), where the
// server serves another resource. This asks the network layer's own
// formatting, so that no other change it makes is missed.
bool isRequestedOtherwise(const QUrl& url);

// The first segment of the URL's path that is a dot and one character (as
// the URL writes it, "%2Ea" included), which the request would drop: the one
// to name where isRequestedOtherwise holds. Empty where the path has none.
QString segmentOfADotAndOneCharacter(const QUrl& url);

} // namespace zentor::util
