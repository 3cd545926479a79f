#include "repocomm/metadata_json_reader.h"

#include "repocomm/json_stream_reader.h"
#include "repocomm/metadata_package_reader.h"
#include "repocomm/package_list.h"
#include "repocomm/repocomm_logging.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <expected>

namespace zentor::repocomm {
namespace {

using Token = JsonStreamReader::Token;

// The packages of a metadata file, each read again from its place in the
// file when asked for; what orders them is kept for all.
class MetadataFile : public PackageList::Source {
public:
    MetadataFile(std::shared_ptr<QTemporaryFile> file, const QUrl& baseUrl)
        : file(std::move(file)), path(this->file->fileName()), baseUrl(baseUrl)
    {
    }

    // Starts the list anew: a later "packages" member replaces an earlier one.
    void clear()
    {
        entries.clear();
        texts.clear();
    }

    void add(qint64 offset, qint64 length, const RepositoryPackage& package)
    {
        Entry entry;
        entry.offset = offset;
        entry.length = length;
        entry.textStart = texts.size();
        entry.nameLength = int(package.name.size());
        entry.versionLength = int(package.version.size());
        entry.architectureLength = int(package.architecture.size());
        texts += package.name;
        texts += package.version;
        texts += package.architecture;
        entries.append(entry);
    }

    qsizetype size() const override { return entries.size(); }

    QStringView name(qsizetype index) const override
    {
        const Entry& entry = entries.at(int(index));
        return QStringView(texts).mid(entry.textStart, entry.nameLength);
    }

    QStringView version(qsizetype index) const override
    {
        const Entry& entry = entries.at(int(index));
        return QStringView(texts).mid(entry.textStart + entry.nameLength, entry.versionLength);
    }

    QStringView architecture(qsizetype index) const override
    {
        const Entry& entry = entries.at(int(index));
        return QStringView(texts).mid(entry.textStart + entry.nameLength + entry.versionLength,
                                      entry.architectureLength);
    }

    std::expected<RepositoryPackage, Error> read(qsizetype index) const override
    {
        const Entry& entry = entries.at(int(index));
        if (!input) {
            input = std::make_unique<QFile>(path);
            if (!input->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                return std::unexpected(readError());
        }
        bytes.resize(int(entry.length));
        if (!input->seek(entry.offset) || input->read(bytes.data(), entry.length) != entry.length)
            return std::unexpected(readError());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JsonStreamReader reader(buffer, JsonStreamReader::Scope::Value);
        reader.next();
        std::expected<RepositoryPackage, Error> package = readPackage(reader, baseUrl, PackageDetail::Whole);
        if (package && reader.next() != Token::End)
            return std::unexpected(jsonError(reader));
        return package;
    }

private:
    // Where a package is in the file, and where its ordering fields are in texts.
    struct Entry {
        qint64 offset = 0;
        qint64 length = 0;
        int textStart = 0;
        int nameLength = 0;
        int versionLength = 0;
        int architectureLength = 0;
    };

    Error readError() const
    {
        return Error(error::ErrorCode::FileSystemError,
                     QStringLiteral("Failed to read the downloaded file again: %1").arg(input->errorString()));
    }

    // Held so that the file stays while the list does.
    const std::shared_ptr<QTemporaryFile> file;
    const QString path;
    const QUrl baseUrl;
    QVector<Entry> entries;
    QString texts;
    // Opened on the thread that reads the packages, at the first of them.
    mutable std::unique_ptr<QFile> input;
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
    DocumentPass(QIODevice& input, std::shared_ptr<MetadataFile> packages, const QUrl& baseUrl)
        : input(input), reader(input), packages(std::move(packages)), baseUrl(baseUrl)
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
            return std::unexpected(jsonError(reader));

        RepositoryMetadata metadata{PackageList(packages), std::nullopt};
        if (pushStart >= 0) {
            input.seek(pushStart);
            const std::expected<PushInfo, Error> push = pushOf(input.read(pushEnd - pushStart));
            if (!push)
                return std::unexpected(push.error());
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
        while (reader.next() != Token::EndArray && reader.token() != Token::Invalid) {
            const qint64 start = reader.tokenStart();
            const std::expected<RepositoryPackage, Error> package =
                readPackage(reader, baseUrl, PackageDetail::Ordering);
            if (!package)
                return package.error();
            packages->add(start, reader.position() - start, *package);
        }
        return std::nullopt;
    }

    QIODevice& input;
    JsonStreamReader reader;
    const std::shared_ptr<MetadataFile> packages;
    const QUrl baseUrl;
    qint64 pushStart = -1;
    qint64 pushEnd = -1;
};

} // namespace

void parseMetadataJson(const QUrl& baseUrl, std::shared_ptr<SharedGetMetadataState> state,
                       std::shared_ptr<QTemporaryFile> file)
{
    qCDebug(packageParserLog) << "Parsing" << file->fileName() << "as JSON.";
    QFile input(file->fileName());
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        state->setError(Error(error::ErrorCode::FileSystemError, QStringLiteral("Failed to open downloaded file")));
        return;
    }
    const QUrl base(baseUrl.toString());
    const std::expected<RepositoryMetadata, Error> metadata =
        DocumentPass(input, std::make_shared<MetadataFile>(std::move(file), base), base).run();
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
