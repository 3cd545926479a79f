/*
 * Walks the payload's zip entries once per read. Each entry's declared sizes go to DeclaredSizes
 * before anything of it is read, so the first refused entry stops the walk. readAllFiles reads
 * every entry that is not a directory through ZipEntryReader: a meta file named exactly as in the
 * parser table is read whole under maxMetaFileSize, digested and parsed, and any other file is
 * only digested. readMetaFiles keeps the last entry that matches each meta-file name regardless of
 * case, then processes them in the table's order. Both reads accumulate into contents, which
 * openArchive resets, and end in finish(), which turns a zip library error into the reader's
 * error.
 */
#include "package/payload_reader.h"

#include "actparser/actions_parser.h"
#include "auxparser/auxiliary_parser.h"
#include "package/payload_archive.h"
#include "package/properties_parser.h"
#include "package/zip_entry_reader.h"

#include <QCryptographicHash>

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

namespace zentor {

namespace {

PayloadReader::Error failure(const QString& message)
{
    return PayloadReader::Error{0, message};
}

// The parser of each meta file, by its exact name.
using Parser = std::optional<PayloadReader::Error> (PayloadReader::*)(const QString&);

// The lookup is case-sensitive, so in readAllFiles "META/package" gets no parser and is only
// digested, like a data file.
std::optional<Parser> metaFileParser(const QString& name)
{
    static const QMap<QString, Parser> parsers{
        {QStringLiteral("meta/sha2sums"), &PayloadReader::parseSha2sums},
        {QStringLiteral("meta/package"), &PayloadReader::parseProperties},
        {QStringLiteral("meta/actions.json"), &PayloadReader::parseActions},
        {QStringLiteral("meta/symlinks"), &PayloadReader::parseSymlinks},
        {QStringLiteral("meta/auxiliary.json"), &PayloadReader::parseAuxiliary},
    };
    const auto found = parsers.constFind(name);
    if (found == parsers.constEnd())
        return std::nullopt;
    return *found;
}

// Meta files are UTF-8 text that ends at the first NUL byte.
QString metaText(const QByteArray& data)
{
    // qstrnlen stops at the first NUL or at the array's size, so data without a NUL is taken
    // whole.
    return QString::fromUtf8(data.constData(), int(qstrnlen(data.constData(), uint(data.size()))));
}

// The lines of a "key: value" meta file, empty ones left out.
QStringList nonEmptyLines(const QString& text)
{
    // SkipEmptyParts also drops the empty piece after a final line feed.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs a package-file JSON parser the way the payload needs it: no error
// locations, and the first error's message as the reader's error.
template <typename Parser>
std::expected<typename Parser::Result::value_type, PayloadReader::Error> runJsonParser(const QString& text,
                                                                                       const char* unknownError)
{
    Parser parser;
    parser.setReportLocation(false);
    parser.setErrorMode(Parser::ErrorMode::StopAtFirst);
    auto result = parser.parse(text.toUtf8());
    if (result)
        return std::move(*result);
    // A failed parse that lists no error still fails, with the caller's fallback message.
    if (result.error().empty())
        return std::unexpected(failure(QString::fromLatin1(unknownError)));
    return std::unexpected(failure(result.error().front().message));
}

} // namespace

// This order is the processing order, so when both meta/package and meta/sha2sums are bad,
// meta/package's error is the one reported.
const std::array<PayloadReader::MetaFile, 5> PayloadReader::metaFiles{{
    {QStringLiteral("meta/package"), true},
    {QStringLiteral("meta/sha2sums"), true},
    {QStringLiteral("meta/actions.json"), false},
    {QStringLiteral("meta/symlinks"), false},
    {QStringLiteral("meta/auxiliary.json"), false},
}};

PayloadReader::PayloadReader(PayloadArchive& archive) : archive(archive) {}

PayloadReader::Result PayloadReader::readAllFiles()
{
    if (auto error = openArchive())
        return std::unexpected(*error);
    std::optional<Error> failed;
    // failed carries the lambda's error out of the walk, and returning false stops forEachEntry at
    // once.
    archive.forEachEntry([&](const QuaZipFileInfo64& info) {
        failed = addSizes(info);
        if (failed)
            return false;
        // An entry whose name ends in "/" is a directory: its sizes count, but nothing of it is
        // read or digested.
        if (info.name.endsWith(QLatin1Char('/')))
            return true;
        failed = readCurrentEntry(info);
        return !failed;
    });
    // An error from the lambda takes precedence over a zip error; otherwise finish reports any zip
    // error that ended the walk.
    if (failed)
        return std::unexpected(*failed);
    return finish();
}

PayloadReader::Result PayloadReader::readMetaFiles()
{
    if (auto error = openArchive())
        return std::unexpected(*error);
    // One walk reads the entries of each meta file's name, a later one
    // replacing what an earlier one gave, so that the copy kept is the one
    // the read of all files parses and digests; they are then judged in the
    // table's order.
    std::array<std::optional<std::expected<ZipEntryReader::Entry, QString>>, metaFiles.size()> found;
    std::optional<Error> badSizes;
    archive.forEachEntry([&](const QuaZipFileInfo64& info) {
        badSizes = addSizes(info);
        if (badSizes)
            return false;
        for (std::size_t index = 0; index < metaFiles.size(); ++index) {
            // A match is read at once, and a later entry of the same name overwrites found[index],
            // a read error included: a bad "meta/package" followed by a good "META/PACKAGE" leaves
            // the good one.
            if (info.name.compare(metaFiles[index].name, Qt::CaseInsensitive) == 0)
                found[index] = ZipEntryReader::read(archive.zip(), info, maxMetaFileSize);
        }
        return true;
    });
    if (badSizes)
        return std::unexpected(*badSizes);
    // A walk that broke off may have missed meta files: the zip error is
    // the cause to report.
    if (archive.zipError() != UNZ_OK)
        return finish();
    // Missing required file, read failure, then parse error, checked file by file in table order:
    // the first meta file that fails decides the error.
    for (std::size_t index = 0; index < metaFiles.size(); ++index) {
        const MetaFile& metaFile = metaFiles[index];
        if (!found[index]) {
            if (metaFile.required)
                return std::unexpected(failure(QStringLiteral("Required file does not exists: ") + metaFile.name));
            continue;
        }
        // The entry exists but could not be read; ZipEntryReader's message becomes the error.
        if (!*found[index])
            return std::unexpected(failure(found[index]->error()));
        // The table's name is passed, not the entry's, so an entry that differs only in case is
        // digested and parsed under the table's name.
        if (auto error = processFile(found[index]->value().data, metaFile.name))
            return std::unexpected(*error);
    }
    // Nothing has used the archive since the zip error was checked above, so this returns
    // contents.
    return finish();
}

std::optional<PayloadReader::Error> PayloadReader::openArchive()
{
    // Both are reset before opening, so a failed open leaves no sums or contents from an earlier
    // read.
    contents = PayloadContents();
    sizes = DeclaredSizes();
    if (!archive.open())
        return failure(QStringLiteral("Can't open zip archive"));
    return std::nullopt;
}

std::optional<PayloadReader::Error> PayloadReader::readCurrentEntry(const QuaZipFileInfo64& info)
{
    // Only an exact meta-file name gets the size bound; other entries pass -1 in its place, and
    // only their digest and size are kept.
    const bool parsed = metaFileParser(info.name).has_value();
    const auto entry = ZipEntryReader::read(archive.zip(), info, parsed ? maxMetaFileSize : -1);
    if (!entry)
        return failure(entry.error());
    // A symbolic link is recorded by name as well as digested.
    if (entry->symbolicLink)
        contents.linkEntries.insert(info.name);
    if (parsed)
        return processFile(entry->data, info.name);
    recordDigest(info.name, entry->sha256, entry->size);
    return std::nullopt;
}

std::optional<PayloadReader::Error> PayloadReader::addSizes(const QuaZipFileInfo64& info)
{
    if (const std::optional<QString> refused = sizes.add(info))
        return failure(*refused);
    // The sums are copied after each accepted entry; a refused entry leaves both as they were.
    contents.totalSize = sizes.total();
    contents.dataSize = sizes.data();
    return std::nullopt;
}

PayloadReader::Result PayloadReader::finish()
{
    // The message carries the library's numeric code.
    if (archive.zipError() != UNZ_OK)
        return std::unexpected(failure(QStringLiteral("Zip error occured: %1").arg(archive.zipError())));
    return contents;
}

void PayloadReader::recordDigest(const QString& name, const QByteArray& sha256, qint64 size)
{
    // insert replaces an earlier record of the same name, so for a repeated name the last entry's
    // digest stays.
    contents.files.insert(name, PayloadContents::FileDigest{name, sha256, size});
}

std::optional<PayloadReader::Error> PayloadReader::processFile(const QByteArray& data, const QString& name)
{
    // The digest covers every byte, including NULs and anything after them, while the parser sees
    // only the text before the first NUL.
    recordDigest(name, QCryptographicHash::hash(data, QCryptographicHash::Sha256), data.size());
    if (const auto parser = metaFileParser(name))
        return (this->*(*parser))(metaText(data));
    return std::nullopt;
}

std::optional<PayloadReader::Error> PayloadReader::parseProperties(const QString& text)
{
    auto properties = PropertiesParser(text).parse();
    if (!properties)
        return properties.error();
    contents.properties = std::move(*properties);
    return std::nullopt;
}

std::optional<PayloadReader::Error> PayloadReader::parseSha2sums(const QString& text)
{
    QMap<QString, QByteArray> sums;
    // Lines are never empty here, so back() always has a character.
    for (const QString& line : nonEmptyLines(text)) {
        // Catches "\r\n" line ends and trailing blanks.
        if (!line.back().isLetterOrNumber())
            return failure(QStringLiteral("Wrong line end at sha2sums file"));
        const int separator = line.indexOf(QLatin1String(": "));
        // "data/a: 0a1b" gives the path "data/a"; a line without ": " uses the whole line as both
        // the path and the digest text.
        const QString path = separator < 0 ? line : line.left(separator);
        // From the ":" on; fromHex skips the blank and anything else not hexadecimal.
        const QString digest = separator < 0 ? line : line.mid(separator + 1);
        if (sums.contains(path))
            return failure(QStringLiteral("Key %1 listed several times in sha2sums file").arg(path));
        // Keyed by the path as written; the stored digests are bytes, not hex text.
        sums.insert(path, QByteArray::fromHex(digest.toLatin1()));
    }
    // Assigned only after every line has passed, so a bad file leaves contents.sha2sums unchanged;
    // the same holds for symlinks.
    contents.sha2sums = sums;
    return std::nullopt;
}

std::optional<PayloadReader::Error> PayloadReader::parseSymlinks(const QString& text)
{
    QMap<QString, QString> links;
    for (const QString& line : nonEmptyLines(text)) {
        const int separator = line.indexOf(QLatin1String(": "));
        const QString link = separator < 0 ? line : line.left(separator);
        // Without ": ", the link is the whole line and the target is the line without its first
        // character: "ab" gives the link "ab" and the target "b".
        const QString target = separator < 0 ? line.mid(1) : line.mid(separator + 2);
        // At most the first 64 characters of an oversized link go into the message.
        if (link.size() > maxLinkPathLength)
            return failure(QStringLiteral("Symlink path is longer than %1 characters in symlinks file: %2...")
                               .arg(QString::number(maxLinkPathLength), link.left(64)));
        if (target.size() > maxLinkPathLength)
            return failure(QStringLiteral("Target of symlink %1 is longer than %2 characters in symlinks file")
                               .arg(link, QString::number(maxLinkPathLength)));
        if (links.contains(link))
            return failure(QStringLiteral("Key %1 listed several times in symlinks file").arg(link));
        links.insert(link, target);
    }
    contents.symlinks = links;
    return std::nullopt;
}

std::optional<PayloadReader::Error> PayloadReader::parseActions(const QString& text)
{
    // The fallback text is used only when the parser fails without reporting any error.
    auto actions = runJsonParser<actparser::ActionsParser>(text, "Unknown error during actions file parsing");
    if (!actions)
        return actions.error();
    contents.actions = std::move(*actions);
    return std::nullopt;
}

std::optional<PayloadReader::Error> PayloadReader::parseAuxiliary(const QString& text)
{
    auto auxiliary =
        runJsonParser<auxparser::AuxiliaryParser>(text, "Unknown error during auxiliary file parsing");
    if (!auxiliary)
        return auxiliary.error();
    contents.auxiliary = std::move(*auxiliary);
    return std::nullopt;
}

} // namespace zentor
