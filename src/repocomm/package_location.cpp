#include "repocomm/package_location.h"

#include "types/shown_characters.h"
#include "util/url_credentials.h"
#include "util/url_paths.h"
#include "util/url_text_reading.h"

#include <QDir>
#include <QStringList>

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

// The fault of a first segment that begins with a scheme name and ":",
// which a reader takes for an absolute URL: one with an "@" for a login.
std::optional<util::UrlFault> schemeSegmentFault(QStringView first)
{
    if (!util::namesAScheme(first))
        return std::nullopt;
    return first.contains(QLatin1Char('@')) ? util::UrlFault::LoginInAddress
                                            : util::UrlFault::SchemeInRelativeLocation;
}

// A cleaned path without the ".." that climb above the server's root
// ("/../../p.zentor" is "/p.zentor"): the server is asked for that path, and
// the URL that is stored and shown is the one requested.
QString belowTheRoot(const QString& path)
{
    // Counted first and taken off at once: a list may give a location of
    // many thousand "../".
    qsizetype above = 0;
    while (QStringView(path).mid(above).startsWith(QLatin1String("/.."))
           && (path.size() == above + 3 || path.at(above + 3) == QLatin1Char('/')))
        above += 3;
    const QString below = path.mid(above);
    return below.isEmpty() ? QStringLiteral("/") : below;
}

// How many dots a segment of an encoded path is ("%2e" is one too): 1 or 2
// for a dot segment, 0 for any other.
int dotsOf(QStringView segment)
{
    int dots = 0;
    while (!segment.isEmpty() && dots < 3) {
        if (segment.startsWith(QLatin1Char('.')))
            segment = segment.mid(1);
        else if (segment.startsWith(QLatin1String("%2e"), Qt::CaseInsensitive))
            segment = segment.mid(3);
        else
            return 0;
        ++dots;
    }
    return dots < 3 ? dots : 0;
}

// The path with its dot segments resolved as a reference's are (RFC 3986,
// 5.2.4), never above the root; every other segment, an empty one too, as
// it stands.
QString withoutDotSegments(QStringView path)
{
    const QList<QStringView> segments = path.mid(1).split(QLatin1Char('/'));
    QStringList kept;
    for (qsizetype at = 0; at < segments.size(); ++at) {
        const int dots = dotsOf(segments.at(at));
        if (dots == 0) {
            kept.append(segments.at(at).toString());
            continue;
        }
        if (dots == 2 && !kept.isEmpty())
            kept.removeLast();
        // "/a/b/.." is the folder "/a/".
        if (at + 1 == segments.size())
            kept.append(QString());
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

// An absolute URL's text with the dot segments of its path resolved; as it
// is where its path holds none, as most do.
QString withPathResolved(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (!QStringView(url).mid(colon + 1).startsWith(QLatin1String("//")))
        return url;
    const auto endOf = [&url](qsizetype from, QStringView characters) {
        qsizetype end = from;
        while (end < url.size() && !characters.contains(url.at(end)))
            ++end;
        return end;
    };
    const qsizetype pathStart = endOf(colon + 3, u"/?#");
    const qsizetype pathEnd = endOf(pathStart, u"?#");
    const QStringView path = QStringView(url).mid(pathStart, pathEnd - pathStart);
    const QList<QStringView> segments = path.split(QLatin1Char('/'));
    if (std::none_of(segments.cbegin(), segments.cend(), [](QStringView segment) { return dotsOf(segment) > 0; }))
        return url;
    return url.left(pathStart) + withoutDotSegments(path) + url.mid(pathEnd);
}

// A relative location's path: in a local folder, below the folder, which it
// must not climb above (the folder's own path stays as written, "..", if
// any, taken as the system takes it, as its list's is); on a server, joined
// and cleaned up whole.
std::expected<QString, QString> joinedPath(const ListFolder& folder, const QString& location)
{
    const QString encoded = util::asEncodedPath(location);
    if (!folder.url().isLocalFile())
        return belowTheRoot(QDir::cleanPath(folder.path() + encoded));
    const QString below = QDir::cleanPath(QLatin1Char('/') + encoded);
    if (below == QLatin1String("/..") || below.startsWith(QLatin1String("/../")))
        return std::unexpected(QStringLiteral("climbs above the repository's folder"));
    return folder.path() + below.mid(1);
}

} // namespace

std::optional<util::UrlFault> relativeLocationFault(const QString& location)
{
    if (std::optional<util::UrlFault> unseen = util::unseenCharacterFault(location))
        return unseen;
    if (const std::optional<util::UrlFault> fault = schemeSegmentFault(firstSegment(location)))
        return fault;
    // As a reader of URLs may take the location (the blanks around it
    // trimmed, its encodings decoded, each character in its compatibility
    // form): " //alice:pw@host/p.zentor", "http%3A//alice:pw@host/p.zentor"
    // or a fullwidth colon in place of ":" reads as a URL whose login the
    // join would keep in the path. Most locations are plain ASCII, read as
    // they are.
    const bool plain = std::all_of(location.cbegin(), location.cend(),
                                   [](QChar c) { return c.unicode() < 0x80 && c != QLatin1Char('%'); });
    const QString reading = plain ? location : util::UrlTextReading(location).text();
    if (schemeSegmentFault(firstSegment(QStringView(reading).trimmed())))
        return reading.contains(QLatin1Char('@')) ? util::UrlFault::LoginInAddress
                                                  : util::UrlFault::SchemeInRelativeLocation;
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

QString LocationRefusal::shownLocation() const
{
    // Unlike a value typed or stored, a list's location is never a login cut
    // short by a comment: "tool:1.0.zentor" is shown as it stands.
    return types::withUnseenEscaped(util::urlTextWithoutLogin(location));
}

QString LocationRefusal::text() const
{
    return QStringLiteral("The package file location \"%1\" %2").arg(shownLocation(), reason);
}

std::expected<QUrl, LocationRefusal> packageUrl(const ListFolder& folder, const QString& written)
{
    // The blanks around a location are no part of it, as they are none of a
    // URL typed (util::readPlainUrl), before a relative one and an absolute
    // one alike.
    const QString location = written.trimmed();
    const auto refusal = [&written](const util::UrlFault& fault) {
        return LocationRefusal{written, util::urlFaultText(fault)};
    };
    // Kept, a login that the URL does not take off would reach the registry,
    // which every user reads through its copy; used, it would go to whatever
    // a reading took for the server.
    if (!util::namesAScheme(location)) {
        if (const std::optional<util::UrlFault> fault = relativeLocationFault(location))
            return std::unexpected(refusal(*fault));
        const std::expected<QString, QString> path = joinedPath(folder, location);
        if (!path)
            return std::unexpected(LocationRefusal{written, path.error()});
        const std::expected<QUrl, util::UrlFault> url = folder.withPath(*path);
        if (!url)
            return std::unexpected(refusal(url.error()));
        return *url;
    }
    const QString scheme = location.left(location.indexOf(QLatin1Char(':'))).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::unexpected(LocationRefusal{written, QStringLiteral("is neither http nor https")});
    const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(withPathResolved(location));
    if (!url)
        return std::unexpected(refusal(url.error()));
    return *url;
}

} // namespace zentor::repocomm
