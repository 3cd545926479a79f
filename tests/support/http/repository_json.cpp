#include "repository_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zentor::test {

namespace {

QJsonObject localizedTexts(const QMap<QString, QString>& texts)
{
    QJsonObject object;
    for (auto text = texts.cbegin(); text != texts.cend(); ++text)
        object.insert(text.key(), text.value());
    return object;
}

QJsonObject packageObject(const repocomm::RepositoryPackage& package)
{
    QJsonArray dependencies;
    for (const types::PackageDependency& dependency : package.dependencies)
        dependencies.append(QJsonObject{{"name", dependency.name},
                                        {"op", types::dependencyOperatorToString(dependency.op)},
                                        {"version", dependency.version}});
    QJsonObject object{
        {"name", package.name},
        {"version", package.version},
        {"architecture", package.architecture},
        {"license", package.license},
        {"homepage", package.homepage.toString()},
        {"title", localizedTexts(package.titles)},
        {"description", localizedTexts(package.descriptions)},
        {"maintainers", QJsonArray::fromStringList(package.maintainers)},
        {"dependencies", dependencies},
        {"filename", package.url.toString()},
    };
    if (package.downloadSize)
        object.insert("download-size", static_cast<qint64>(*package.downloadSize));
    if (package.installedSize)
        object.insert("install-size", static_cast<qint64>(*package.installedSize));
    return object;
}

} // namespace

QByteArray repositoryMetadataJson(const repocomm::RepositoryMetadata& metadata)
{
    QJsonArray packages;
    for (const repocomm::RepositoryPackage& package : metadata.packages)
        packages.append(packageObject(package));
    QJsonObject document{{"packages", packages}};
    if (metadata.push)
        document.insert("push", QJsonObject{{"priority", metadata.push->priority},
                                            {"packages", QJsonArray::fromStringList(metadata.push->packages)}});
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

} // namespace zentor::test
