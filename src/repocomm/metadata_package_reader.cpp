#include "repocomm/metadata_package_reader.h"

#include "types/dependency_operator.h"
#include "util/repository_url_check.h"
#include "util/url_credentials.h"
#include "util/url_paths.h"

#include <QDir>
#include <QJsonValue>
#include <QVariant>

namespace zentor::repocomm {

namespace {

using Token = JsonStreamReader::Token;

// Every conversion below ends on the last token of the value it was given.
bool readPast(JsonStreamReader& reader)
{
    return reader.skipValue() != Token::Invalid;
}

// A string as it is; any other value reads as the empty text.
QString textOf(JsonStreamReader& reader)
{
    if (reader.token() == Token::String)
        return reader.text();
    readPast(reader);
    return QString();
}

// A localized text: strings as they are, numbers and booleans in the text
// form a JSON value of theirs gives, anything else empty.
QString localizedText(JsonStreamReader& reader)
{
    switch (reader.token()) {
    case Token::String:
        return reader.text();
    case Token::Number:
        return (reader.integer() ? QJsonValue(*reader.integer()) : QJsonValue(reader.number())).toVariant().toString();
    case Token::True:
        return QStringLiteral("true");
    case Token::False:
        return QStringLiteral("false");
    default:
        readPast(reader);
        return QString();
    }
}

// An object of locale to text; any other value gives no entries. Of two
// members with one name, the later counts.
QMap<QString, QString> localizedTexts(JsonStreamReader& reader)
{
    QMap<QString, QString> texts;
    if (reader.token() != Token::BeginObject) {
        readPast(reader);
        return texts;
    }
    while (reader.next() == Token::Name) {
        const QString locale = reader.text();
        reader.next();
        texts.insert(locale, localizedText(reader));
    }
    return texts;
}

QStringList maintainersOf(JsonStreamReader& reader)
{
    QStringList maintainers;
    if (reader.token() != Token::BeginArray) {
        readPast(reader);
        return maintainers;
    }
    while (reader.next() != Token::EndArray && reader.token() != Token::Invalid)
        maintainers.append(textOf(reader));
    return maintainers;
}

// An operator outside the table, or none, means no constraint and no version.
types::PackageDependency dependencyOf(JsonStreamReader& reader)
{
    types::PackageDependency dependency;
    if (reader.token() != Token::BeginObject) {
        readPast(reader);
        return dependency;
    }
    QString op;
    QString version;
    while (reader.next() == Token::Name) {
        const QString member = reader.text();
        reader.next();
        if (member == QLatin1String("name"))
            dependency.name = textOf(reader);
        else if (member == QLatin1String("op"))
            op = textOf(reader);
        else if (member == QLatin1String("version"))
            version = textOf(reader);
        else
            readPast(reader);
    }
    const std::optional<types::DependencyOperator> known = types::dependencyOperatorFromString(op);
    if (known && *known != types::DependencyOperator::Any) {
        dependency.op = *known;
        dependency.version = version;
    }
    return dependency;
}

QVector<types::PackageDependency> dependenciesOf(JsonStreamReader& reader)
{
    QVector<types::PackageDependency> dependencies;
    if (reader.token() != Token::BeginArray) {
        readPast(reader);
        return dependencies;
    }
    while (reader.next() != Token::EndArray && reader.token() != Token::Invalid)
        dependencies.append(dependencyOf(reader));
    return dependencies;
}

std::optional<quint64> sizeOf(JsonStreamReader& reader)
{
    if (reader.token() == Token::Number)
        return sizeFromNumber(reader.number());
    readPast(reader);
    return std::nullopt;
}

// Reads one member's value into the package; the ordering detail converts
// only what orders the list (and keeps the file name for its check).
void readMember(JsonStreamReader& reader, const QString& member, PackageDetail detail, RepositoryPackage& package,
                QString& filename)
{
    if (member == QLatin1String("name"))
        package.name = textOf(reader);
    else if (member == QLatin1String("version"))
        package.version = textOf(reader);
    else if (member == QLatin1String("architecture"))
        package.architecture = textOf(reader);
    else if (member == QLatin1String("filename"))
        filename = textOf(reader);
    else if (detail == PackageDetail::Ordering)
        readPast(reader);
    else if (member == QLatin1String("homepage"))
        package.homepage = QUrl(textOf(reader), QUrl::TolerantMode);
    else if (member == QLatin1String("license"))
        package.license = textOf(reader);
    else if (member == QLatin1String("download-size"))
        package.downloadSize = sizeOf(reader);
    else if (member == QLatin1String("install-size"))
        package.installedSize = sizeOf(reader);
    else if (member == QLatin1String("title"))
        package.titles = localizedTexts(reader);
    else if (member == QLatin1String("description"))
        package.descriptions = localizedTexts(reader);
    else if (member == QLatin1String("maintainers"))
        package.maintainers = maintainersOf(reader);
    else if (member == QLatin1String("dependencies"))
        package.dependencies = dependenciesOf(reader);
    else
        readPast(reader);
}

// A location that is not fetched as written, shown without its login.
Error locationRefusal(const QString& filename, util::RepositoryUrlFault fault)
{
    return Error(error::ErrorCode::FormatError,
                 QStringLiteral("Package file location \"%1\" %2")
                     .arg(util::urlTextWithoutLogin(filename), util::repositoryUrlFaultText(fault)));
}

} // namespace

Error jsonError(const JsonStreamReader& reader)
{
    return Error(error::ErrorCode::FormatError, reader.errorString());
}

std::expected<QUrl, Error> packageUrl(const QUrl& baseUrl, const QString& filename)
{
    // Kept, a login that the URL does not take off would reach the registry,
    // which every user reads through its copy; used, it would go to whatever
    // the reading took for the server. A location is judged as the tolerant
    // reading below takes it, and as a repository URL is read, where
    // "//alice:pw@host/p.zentor" names a server of its own. Its scheme is
    // read without the blanks that a reader trims (Unicode's among them):
    // taken for a file name below the repository, "\u00A0http://alice:pw@host/"
    // kept its login in the path, stored where every user reads it.
    const QUrl parsed(filename.trimmed(), QUrl::TolerantMode);
    if (util::holdsLoginInItsAddress(filename)
        || (!parsed.scheme().isEmpty() && util::holdsLoginInItsAddress(filename, parsed)))
        return std::unexpected(locationRefusal(filename, util::RepositoryUrlFault::LoginInAddress));
    if (parsed.scheme().isEmpty())
        return util::withEncodedPath(baseUrl,
                                     QDir::cleanPath(baseUrl.path(QUrl::FullyEncoded) + util::asEncodedPath(filename)));
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::unexpected(Error(error::ErrorCode::FormatError,
                                     QStringLiteral("Package file location is neither http nor https: %1")
                                         .arg(util::urlForLog(parsed))));
    // Judged as a repository URL is: a location that is a URL only once
    // repaired, or holds a login in its address, would be fetched from
    // another server, or refused only at the download.
    const std::expected<QUrl, util::RepositoryUrlFault> judged = util::judgedUrl(filename);
    if (!judged)
        return std::unexpected(locationRefusal(filename, judged.error()));
    return *judged;
}

std::expected<RepositoryPackage, Error> readPackage(JsonStreamReader& reader, const QUrl& baseUrl,
                                                    PackageDetail detail)
{
    RepositoryPackage package;
    QString filename;
    if (reader.token() == Token::BeginObject) {
        while (reader.next() == Token::Name) {
            const QString member = reader.text();
            reader.next();
            readMember(reader, member, detail, package, filename);
        }
    } else {
        readPast(reader);
    }
    if (reader.token() == Token::Invalid)
        return std::unexpected(jsonError(reader));
    // Without a colon there is no scheme, and the location is relative: the
    // ordering detail leaves it unbuilt.
    if (detail == PackageDetail::Ordering && !filename.contains(QLatin1Char(':')))
        return package;
    const std::expected<QUrl, Error> url = packageUrl(baseUrl, filename);
    if (!url)
        return std::unexpected(url.error());
    package.url = *url;
    return package;
}

} // namespace zentor::repocomm
