#include "repocomm/metadata_package_reader.h"

#include "types/dependency_operator.h"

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

// Reads one member's value into the package, or its file's location; the
// ordering detail converts only what orders the list and the location.
void readMember(JsonStreamReader& reader, const QString& member, PackageDetail detail, RepositoryPackage& package,
                QString& location)
{
    if (member == QLatin1String("name"))
        package.name = textOf(reader);
    else if (member == QLatin1String("version"))
        package.version = textOf(reader);
    else if (member == QLatin1String("architecture"))
        package.architecture = textOf(reader);
    else if (member == QLatin1String("filename"))
        location = textOf(reader);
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

} // namespace

Error jsonError(const JsonStreamReader& reader)
{
    return Error(error::ErrorCode::FormatError, reader.errorString());
}

std::expected<ListedPackage, Error> readPackage(JsonStreamReader& reader, PackageDetail detail)
{
    ListedPackage listed;
    if (reader.token() == Token::BeginObject) {
        while (reader.next() == Token::Name) {
            const QString member = reader.text();
            reader.next();
            readMember(reader, member, detail, listed.package, listed.location);
        }
    } else {
        readPast(reader);
    }
    if (reader.token() == Token::Invalid)
        return std::unexpected(jsonError(reader));
    return listed;
}

} // namespace zentor::repocomm
