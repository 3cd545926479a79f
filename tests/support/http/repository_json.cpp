/*
 * Writes repository metadata as JSON shaped {"packages":[...],"push":{...}}, one package at a time
 * to a device, so a large repository is never built as one QJsonDocument. The constructor opens
 * the array and add writes each package object, with a comma before all but the first. finish
 * closes the array, adds the push record if there is one and closes the object, so it must come
 * last and only once. repositoryMetadataJson runs the same steps into a byte array.
 */
#include "repository_json.h"

#include <QBuffer>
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
    // Each dependency becomes an object with its name, its operator as text and its version.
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
    // Sizes are written only when known, as 64-bit integers; an unknown size leaves its key out.
    if (package.downloadSize)
        object.insert("download-size", static_cast<qint64>(*package.downloadSize));
    if (package.installedSize)
        object.insert("install-size", static_cast<qint64>(*package.installedSize));
    return object;
}

} // namespace

QByteArray repositoryMetadataJson(const repocomm::RepositoryMetadata& metadata)
{
    QByteArray text;
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    RepositoryJsonWriter writer(buffer);
    for (qsizetype index = 0; index < metadata.packages.size(); ++index)
        writer.add(metadata.packages.at(index).value());
    // finish closes the document; the text is not valid JSON before it runs.
    writer.finish(metadata.push);
    return text;
}

RepositoryJsonWriter::RepositoryJsonWriter(QIODevice& device) : device(device)
{
    // Written at once, so the device holds an open object until finish.
    device.write(R"({"packages":[)");
}

// Compact and with sorted keys, each object is written as the whole document
// would write it.
void RepositoryJsonWriter::add(const repocomm::RepositoryPackage& package)
{
    // The first flag puts commas only between objects.
    if (!first)
        device.write(",");
    first = false;
    device.write(QJsonDocument(packageObject(package)).toJson(QJsonDocument::Compact));
}

void RepositoryJsonWriter::finish(const std::optional<repocomm::PushInfo>& push)
{
    device.write("]");
    if (push) {
        const QJsonObject record{{"priority", push->priority},
                                 {"packages", QJsonArray::fromStringList(push->packages)}};
        // The push record follows the array inside the same object, also compact.
        device.write(R"(,"push":)");
        device.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    }
    device.write("}");
}

} // namespace zentor::test
