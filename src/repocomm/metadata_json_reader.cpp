#include "repocomm/metadata_json_reader.h"

#include "platform/stop_point.h"
#include "repocomm/json_stream_reader.h"
#include "repocomm/list_scope.h"
#include "repocomm/metadata_package_reader.h"
#include "repocomm/package_list.h"
#include "repocomm/package_location.h"
#include "repocomm/repocomm_logging.h"
#include "util/url_credentials.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <expected>

namespace zentor::repocomm {
namespace {

using Token = JsonStreamReader::Token;

// Where a package is in the metadata file, and where its name and version
// are in the list's texts; its architecture is one of the list's few.
struct PackagePlace {
    qint64 offset = 0;
    quint32 length = 0;
    quint32 textStart = 0;
    quint32 nameLength = 0;
    quint32 architecture = 0;
};

} // namespace
} // namespace zentor::repocomm

Q_DECLARE_TYPEINFO(zentor::repocomm::PackagePlace, Q_PRIMITIVE_TYPE);

namespace zentor::repocomm {
namespace {

// The packages of a metadata file, each read again from its place in the
// file when asked for; what orders them is kept for all. The file is read
// through the open file itself, which the reading pass leaves open, one
// reader at a time: it needs no name.
class MetadataFile : public PackageList::Source {
public:
    MetadataFile(std::shared_ptr<QTemporaryFile> file, const QUrl& baseUrl) : file(std::move(file)), folder(baseUrl)
    {
    }

    // Starts the list anew: a later "packages" member replaces an earlier one.
    void clear()
    {
        places.clear();
        texts.clear();
        architectures.clear();
        architectureNumbers.clear();
    }

    void add(qint64 offset, qint64 length, const RepositoryPackage& package)
    {
        auto number = architectureNumbers.constFind(package.architecture);
        if (number == architectureNumbers.cend()) {
            number = architectureNumbers.insert(package.architecture, quint32(architectures.size()));
            architectures.append(package.architecture);
        }
        places.append({offset, quint32(length), quint32(texts.size()), quint32(package.name.size()), *number});
        texts += package.name;
        texts += package.version;
    }

    qsizetype size() const override { return places.size(); }

    QStringView name(qsizetype index) const override
    {
        const PackagePlace& place = places.at(int(index));
        return QStringView(texts).mid(place.textStart, place.nameLength);
    }

    QStringView version(qsizetype index) const override
    {
        const PackagePlace& place = places.at(int(index));
        const qsizetype end = index + 1 < places.size() ? places.at(int(index) + 1).textStart : texts.size();
        const qsizetype start = place.textStart + place.nameLength;
        return QStringView(texts).mid(start, end - start);
    }

    QStringView architecture(qsizetype index) const override
    {
        return architectures.at(int(places.at(int(index)).architecture));
    }

    std::expected<RepositoryPackage, Error> read(qsizetype index) const override
    {
        const PackagePlace& place = places.at(int(index));
        bytes.resize(int(place.length));
        if (!file->seek(place.offset) || file->read(bytes.data(), place.length) != place.length)
            return std::unexpected(readError());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JsonStreamReader reader(buffer, JsonStreamReader::Scope::Value, ListScope::maximumTextLength);
        reader.next();
        std::expected<ListedPackage, Error> listed = readPackage(reader, PackageDetail::Whole);
        if (!listed)
            return std::unexpected(listed.error());
        if (reader.next() != Token::End)
            return std::unexpected(jsonError(reader));
        // Resolved as it was when the list was read, which kept the entry.
        const std::expected<QUrl, LocationRefusal> url = packageUrl(folder, listed->location);
        if (!url)
            return std::unexpected(Error(error::ErrorCode::FormatError, url.error().text()));
        listed->package.url = *url;
        return std::move(listed->package);
    }

private:
    Error readError() const
    {
        return Error(error::ErrorCode::FileSystemError,
                     QStringLiteral("Failed to read the downloaded file again: %1").arg(file->errorString()));
    }

    // Held so that the file stays while the list does.
    const std::shared_ptr<QTemporaryFile> file;
    const ListFolder folder;
    QVector<PackagePlace> places;
    // Each package's name and version, one after the other.
    QString texts;
    QStringList architectures;
    QHash<QString, quint32> architectureNumbers;
    mutable QByteArray bytes;
};

// The push record's value, read as a JSON value of its own.
std::expected<PushInfo, Error> pushOf(const QByteArray& text)
{
    const QJsonValue value = QJsonDocument::fromJson("[" + text + "]").array().at(0);
    const QJsonObject push = value.toObject();
    if (!push.contains(QStringLiteral("priority")))
        return std::unexpected(Error(error::ErrorCode::FormatError, QStringLiteral("Required field 'priority' missing")));
    if (!push.contains(QStringLiteral("packages")))
        return std::unexpected(Error(error::ErrorCode::FormatError, QStringLiteral("Required field 'packages' missing")));
    return PushInfo{push.value(QStringLiteral("priority")).toInt(0),
                    push.value(QStringLiteral("packages")).toVariant().toStringList()};
}

// One pass over the document: every package is checked and its place and
// ordering fields noted; the last "packages" and "push" members count.
class DocumentPass {
public:
    DocumentPass(QIODevice& input, std::shared_ptr<MetadataFile> packages, const QUrl& baseUrl,
                 const ListScope& scope)
        : input(input)
        , reader(input, JsonStreamReader::Scope::Document, ListScope::maximumTextLength)
        , packages(std::move(packages))
        , baseUrl(baseUrl)
        , scope(scope)
    {
    }

    std::expected<RepositoryMetadata, Error> run()
    {
        if (reader.next() == Token::BeginObject) {
            while (reader.next() == Token::Name) {
                const QString member = reader.text();
                reader.next();
                if (member == QLatin1String("packages")) {
                    if (const std::optional<Error> failed = readPackages())
                        return std::unexpected(*failed);
                } else if (member == QLatin1String("push")) {
                    pushStart = reader.tokenStart();
                    reader.skipValue();
                    pushEnd = reader.position();
                } else {
                    reader.skipValue();
                }
            }
        } else {
            reader.skipValue();
        }
        if (reader.token() == Token::Invalid || reader.next() != Token::End)
            return std::unexpected(unreadableList(baseUrl, jsonError(reader)));

        RepositoryMetadata metadata{PackageList(packages), std::nullopt};
        if (pushStart >= 0) {
            input.seek(pushStart);
            const std::expected<PushInfo, Error> push = pushOf(input.read(pushEnd - pushStart));
            if (!push)
                return std::unexpected(unreadableList(baseUrl, push.error()));
            metadata.push = *push;
        }
        return metadata;
    }

private:
    std::optional<Error> readPackages()
    {
        packages->clear();
        if (reader.token() != Token::BeginArray) {
            reader.skipValue();
            return std::nullopt;
        }
        qsizetype number = 0;
        while (reader.next() != Token::EndArray && reader.token() != Token::Invalid) {
            if (++number > ListScope::maximumEntries)
                return ListScope::tooManyEntries(baseUrl);
            const qint64 start = reader.tokenStart();
            const std::expected<ListedPackage, Error> listed = readPackage(reader, PackageDetail::Ordering);
            if (reader.textTooLong())
                return ListScope::textTooLong(baseUrl, number);
            if (!listed)
                return unreadableList(baseUrl, listed.error());
            if (reader.position() - start > ListScope::maximumEntryBytes)
                return ListScope::entryTooLarge(baseUrl, number);
            const RepositoryPackage& package = listed->package;
            const std::expected<bool, Error> kept =
                scope.keeps(baseUrl, number, package.name, package.version, package.architecture);
            if (!kept)
                return kept.error();
            // Only a kept entry's location is resolved: what is dropped is
            // never fetched.
            if (*kept
                && scope.keepsLocation(baseUrl, number, package.name, package.version,
                                       packageUrl(folder, listed->location)))
                packages->add(start, reader.position() - start, package);
        }
        return std::nullopt;
    }

    QIODevice& input;
    JsonStreamReader reader;
    const std::shared_ptr<MetadataFile> packages;
    const QUrl baseUrl;
    const ListFolder folder{baseUrl};
    const ListScope& scope;
    qint64 pushStart = -1;
    qint64 pushEnd = -1;
};

} // namespace

void parseMetadataJson(const QUrl& baseUrl, const ListScope& scope, std::shared_ptr<SharedGetMetadataState> state,
                       std::shared_ptr<QTemporaryFile> file)
{
    qCDebug(packageParserLog) << "Parsing the list of" << util::urlForLog(baseUrl) << "as JSON.";
    // Read through the open file, never by its name: asked for its name, an
    // unnamed temporary file would get one, which a kill would leave behind.
    file->close();
    QFile& input = *file;
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        state->setError(unreadableList(
            baseUrl, Error(error::ErrorCode::FileSystemError,
                           QStringLiteral("the downloaded file cannot be opened: %1").arg(input.errorString()))));
        return;
    }
    platform::stopPoint("list-reading");
    const QUrl base(baseUrl.toString());
    const std::expected<RepositoryMetadata, Error> metadata =
        DocumentPass(input, std::make_shared<MetadataFile>(std::move(file), base), base, scope).run();
    if (!metadata) {
        qCDebug(packageParserLog) << "Failed to parse metadata JSON.";
        qCDebug(packageParserLog) << metadata.error().message;
        state->setError(metadata.error());
        return;
    }
    state->setProgress(100, 100);
    state->setResult(*metadata);
}

} // namespace zentor::repocomm
