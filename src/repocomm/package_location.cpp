#include "repocomm/package_location.h"

#include "util/url_credentials.h"
#include "util/url_paths.h"
#include "util/url_text_reading.h"

#include <QDir>

#include <algorithm>

namespace zentor::repocomm {

namespace {

// The first segment of a relative location, past the "/" that lead it.
QStringView firstSegment(QStringView location)
{
    qsizetype start = 0;
    while (start < location.size() && location.at(start) == QLatin1Char('/'))
        ++start;
    const QStringView rest = location.mid(start);
    const qsizetype end = rest.indexOf(QLatin1Char('/'));
    return end < 0 ? rest : rest.left(end);
}

// The fault of a first segment that holds ":" or "@".
std::optional<util::UrlFault> firstSegmentFault(QStringView first)
{
    if (first.contains(QLatin1Char('@')))
        return util::UrlFault::LoginInAddress;
    if (first.contains(QLatin1Char(':')))
        return util::UrlFault::NotAnAddress;
    return std::nullopt;
}

// A cleaned path without the ".." that climb above the server's root
// ("/../../p.zentor" is "/p.zentor"): the server is asked for that path, and
// the URL that is stored and shown is the one requested.
QString belowTheRoot(QString path)
{
    while (path == QLatin1String("/..") || path.startsWith(QLatin1String("/../")))
        path.remove(0, 3);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

std::optional<util::UrlFault> relativeLocationFault(const QString& location)
{
    if (const std::optional<util::UrlFault> fault = firstSegmentFault(firstSegment(location)))
        return fault;
    if (!util::holdsOnlyVisibleCharacters(location))
        return util::UrlFault::NotAnAddress;
    // As a reader of URLs may take the location (the blanks around it
    // trimmed, its encodings decoded, each character in its compatibility
    // form): " //alice:pw@host/p.zentor", "http%3A//alice:pw@host/p.zentor"
    // or a fullwidth colon in place of ":" reads as a URL whose login the
    // join would keep in the path. Most locations are plain ASCII, read as
    // they are.
    const bool plain = std::all_of(location.cbegin(), location.cend(),
                                   [](QChar c) { return c.unicode() < 0x80 && c != QLatin1Char('%'); });
    const QString reading = plain ? location : util::UrlTextReading(location).text();
    if (firstSegmentFault(firstSegment(QStringView(reading).trimmed())))
        return util::UrlFault::LoginInAddress;
    return std::nullopt;
}

ListFolder::ListFolder(const QUrl& baseUrl)
    : base(baseUrl),
      encodedPath(baseUrl.path(QUrl::FullyEncoded)),
      beforePath(baseUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                     .toString(QUrl::FullyEncoded))
{
    if (baseUrl.hasQuery())
        afterPath += QLatin1Char('?') + baseUrl.query(QUrl::FullyEncoded);
    if (baseUrl.hasFragment())
        afterPath += QLatin1Char('#') + baseUrl.fragment(QUrl::FullyEncoded);
}

std::expected<QUrl, util::UrlFault> ListFolder::withPath(const QString& path) const
{
    // A path after a host begins with "/"; joined to it, any other would
    // run on into the host.
    if (!base.authority().isEmpty() && !path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        return std::unexpected(util::UrlFault::NotAnAddress);
    return util::readPlainUrl(beforePath + path + afterPath);
}

Error locationRefusal(const QString& location, util::UrlFault fault)
{
    return Error(error::ErrorCode::FormatError, QStringLiteral("Package file location \"%1\" %2")
                                                    .arg(util::refusedUrlText(location), util::urlFaultText(fault)));
}

std::expected<QUrl, Error> packageUrl(const ListFolder& folder, const QString& location)
{
    // Kept, a login that the URL does not take off would reach the registry,
    // which every user reads through its copy; used, it would go to whatever
    // a reading took for the server.
    if (!util::namesAScheme(location)) {
        if (const std::optional<util::UrlFault> fault = relativeLocationFault(location))
            return std::unexpected(locationRefusal(location, *fault));
        const std::expected<QUrl, util::UrlFault> url =
            folder.withPath(belowTheRoot(QDir::cleanPath(folder.path() + util::asEncodedPath(location))));
        if (!url)
            return std::unexpected(locationRefusal(location, url.error()));
        return *url;
    }
    const QString scheme = location.left(location.indexOf(QLatin1Char(':'))).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::unexpected(Error(error::ErrorCode::FormatError,
                                     QStringLiteral("Package file location is neither http nor https: %1")
                                         .arg(util::refusedUrlText(location))));
    const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(location);
    if (!url)
        return std::unexpected(locationRefusal(location, url.error()));
    return *url;
}

} // namespace zentor::repocomm
