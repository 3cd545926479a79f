#include "repocomm/metadata_json_reader.h"

#include "repocomm/repocomm_logging.h"
#include "repocomm/url_text.h"
#include "types/dependency_operator.h"
#include "types/repository_package.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <expected>

namespace zentor::repocomm {
namespace {

QString textOf(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

// Strings as they are, numbers and booleans in text form, anything else empty.
QMap<QString, QString> localizedTexts(const QJsonValue& value)
{
    QMap<QString, QString> texts;
    const QJsonObject object = value.toObject();
    for (auto member = object.constBegin(); member != object.constEnd(); ++member) {
        const QJsonValue text = member.value();
        texts.insert(member.key(),
                     text.isString() || text.isDouble() || text.isBool() ? text.toVariant().toString() : QString());
    }
    return texts;
}

QStringList maintainersOf(const QJsonValue& value)
{
    QStringList maintainers;
    for (const QJsonValue& maintainer : value.toArray())
        maintainers.append(textOf(maintainer));
    return maintainers;
}

// An operator outside the table, or none, means no constraint and no version.
types::PackageDependency dependencyOf(const QJsonObject& object)
{
    types::PackageDependency dependency;
    dependency.name = textOf(object.value(QStringLiteral("name")));
    const std::optional<types::DependencyOperator> op =
        types::dependencyOperatorFromString(textOf(object.value(QStringLiteral("op"))));
    if (op && *op != types::DependencyOperator::Any) {
        dependency.op = *op;
        dependency.version = textOf(object.value(QStringLiteral("version")));
    }
    return dependency;
}

QVector<types::PackageDependency> dependenciesOf(const QJsonValue& value)
{
    QVector<types::PackageDependency> dependencies;
    for (const QJsonValue& dependency : value.toArray())
        dependencies.append(dependencyOf(dependency.toObject()));
    return dependencies;
}

// A relative name is appended to the base path and cleaned up; an absolute
// URL stands as it is, but only for http and https: a repository must not
// make the program copy local files or talk other protocols.
std::expected<QUrl, Error> packageUrl(const QUrl& baseUrl, const QString& filename)
{
    const QUrl parsed(filename, QUrl::TolerantMode);
    if (parsed.scheme().isEmpty()) {
        QUrl url = baseUrl;
        url.setPath(QDir::cleanPath(baseUrl.path(QUrl::FullyDecoded) + filename), QUrl::DecodedMode);
        return url;
    }
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::unexpected(Error(error::ErrorCode::FormatError,
                                     QStringLiteral("Package file location is neither http nor https: %1")
                                         .arg(urlForLog(parsed))));
    return parsed;
}

std::expected<RepositoryPackage, Error> packageOf(const QJsonObject& object, const QUrl& baseUrl)
{
    RepositoryPackage package;
    const std::expected<QUrl, Error> url = packageUrl(baseUrl, textOf(object.value(QStringLiteral("filename"))));
    if (!url)
        return std::unexpected(url.error());
    package.url = *url;
    package.architecture = textOf(object.value(QStringLiteral("architecture")));
    const QJsonValue homepage = object.value(QStringLiteral("homepage"));
    if (homepage.isString())
        package.homepage = QUrl(homepage.toString(), QUrl::TolerantMode);
    package.license = textOf(object.value(QStringLiteral("license")));
    package.name = textOf(object.value(QStringLiteral("name")));
    package.version = textOf(object.value(QStringLiteral("version")));
    package.downloadSize = toOptionalSize(object.value(QStringLiteral("download-size")));
    package.installedSize = toOptionalSize(object.value(QStringLiteral("install-size")));
    package.titles = localizedTexts(object.value(QStringLiteral("title")));
    package.descriptions = localizedTexts(object.value(QStringLiteral("description")));
    package.maintainers = maintainersOf(object.value(QStringLiteral("maintainers")));
    package.dependencies = dependenciesOf(object.value(QStringLiteral("dependencies")));
    return package;
}

std::expected<std::optional<PushInfo>, Error> pushOf(const QJsonObject& document)
{
    if (!document.contains(QStringLiteral("push")))
        return std::nullopt;
    const QJsonObject push = document.value(QStringLiteral("push")).toObject();
    if (!push.contains(QStringLiteral("priority")))
        return std::unexpected(Error(error::ErrorCode::FormatError, QStringLiteral("Required field 'priority' missing")));
    if (!push.contains(QStringLiteral("packages")))
        return std::unexpected(Error(error::ErrorCode::FormatError, QStringLiteral("Required field 'packages' missing")));
    return PushInfo{push.value(QStringLiteral("priority")).toInt(0),
                    push.value(QStringLiteral("packages")).toVariant().toStringList()};
}

std::expected<RepositoryMetadata, Error> metadataOf(const QJsonDocument& document, const QUrl& baseUrl)
{
    RepositoryMetadata metadata;
    const QJsonObject top = document.object();
    for (const QJsonValue& package : top.value(QStringLiteral("packages")).toArray()) {
        std::expected<RepositoryPackage, Error> read = packageOf(package.toObject(), baseUrl);
        if (!read)
            return std::unexpected(read.error());
        metadata.packages.append(std::move(*read));
    }
    std::expected<std::optional<PushInfo>, Error> push = pushOf(top);
    if (!push)
        return std::unexpected(push.error());
    metadata.push = std::move(*push);
    return metadata;
}

} // namespace

std::optional<quint64> toOptionalSize(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return sizeFromNumber(value.toDouble());
}

void parseMetadataJson(const QUrl& baseUrl, std::shared_ptr<SharedGetMetadataState> state,
                       std::shared_ptr<QTemporaryFile> file)
{
    qCDebug(packageParserLog) << "Parsing" << file->fileName() << "as JSON.";
    if (!file->isOpen() && !file->open()) {
        state->setError(Error(error::ErrorCode::FileSystemError, QStringLiteral("Failed to open downloaded file")));
        return;
    }
    file->seek(0);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCDebug(packageParserLog) << "Failed to parse metadata JSON.";
        qCDebug(packageParserLog) << parseError.errorString() << "at" << parseError.offset;
        state->setError(Error(error::ErrorCode::FormatError, parseError.errorString()));
        return;
    }
    const std::expected<RepositoryMetadata, Error> metadata = metadataOf(document, QUrl(baseUrl.toString()));
    if (!metadata) {
        state->setError(metadata.error());
        return;
    }
    state->setProgress(100, 100);
    state->setResult(*metadata);
}

} // namespace zentor::repocomm
