/*
 * Turns a ChangeRecord into compact JSON journal content and back, and derives a record's reverse
 * and the folders it writes into. The moved paths' origins travel in a separate text, which
 * withJournalOrigins attaches after fromJournalContent has read the rest. Reading requires the
 * moves, both link lists and the made folders and takes the other keys as optional. Any malformed
 * field rejects the whole record, and the format number decides whether install actions are read.
 */
#include "step/change_record.h"

#include "josch/json_values.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace zentor::step {

namespace {

// These key names are the stored journal format: renaming one leaves journals already written
// unreadable by fromJournalContent.
const QString movesKey = QStringLiteral("moves");
const QString fromKey = QStringLiteral("from");
const QString toKey = QStringLiteral("to");
const QString pathsKey = QStringLiteral("paths");
const QString linksMadeKey = QStringLiteral("linksMade");
const QString linksRemovedKey = QStringLiteral("linksRemoved");
const QString pathKey = QStringLiteral("path");
const QString targetKey = QStringLiteral("target");
const QString foldersMadeKey = QStringLiteral("foldersMade");
const QString foldersRemovedKey = QStringLiteral("foldersRemoved");
const QString modeKey = QStringLiteral("mode");
const QString ownerKey = QStringLiteral("owner");
const QString groupKey = QStringLiteral("group");
const QString retirementKey = QStringLiteral("retirement");
const QString versionKey = QStringLiteral("version");
const QString folderKey = QStringLiteral("folder");
const QString installActionsKey = QStringLiteral("installActions");
const QString runOnlyKey = QStringLiteral("runOnly");
const QString skipKey = QStringLiteral("skip");

// A filter as its text: absent for none.
void insertSpec(QJsonObject& object, const QString& key, const std::optional<act::ActionSpec>& spec)
{
    // readSpec takes a missing key as no filter, so an absent filter round-trips by writing
    // nothing.
    if (spec)
        object.insert(key, util::actionSpecToString(*spec));
}

// False for a value that is no filter's text.
bool readSpec(const QJsonObject& object, const QString& key, std::optional<act::ActionSpec>& spec)
{
    if (!object.contains(key))
        return true;
    if (!object.value(key).isString())
        return false;
    // The text is split on commas and parsed; a present key whose text does not parse fails the
    // read rather than meaning no filter.
    spec = util::parseActionSpec(object.value(key).toString().split(QLatin1Char(',')));
    return spec.has_value();
}

std::optional<PendingInstallActions> installActionsFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    PendingInstallActions actions;
    if (!readSpec(value.toObject(), runOnlyKey, actions.runOnly) || !readSpec(value.toObject(), skipKey, actions.skip))
        return std::nullopt;
    return actions;
}

QJsonArray linksArray(const QVector<LinkRecord>& links)
{
    QJsonArray array;
    for (const LinkRecord& link : links)
        array.append(QJsonObject{{pathKey, link.path}, {targetKey, link.target}});
    return array;
}

std::optional<QVector<LinkRecord>> linksFrom(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QVector<LinkRecord> links;
    for (const QJsonValue& item : value.toArray()) {
        // A non-object item becomes an empty object, which then fails the string checks.
        const QJsonObject link = item.toObject();
        if (!link.value(pathKey).isString() || !link.value(targetKey).isString())
            return std::nullopt;
        links.append({link.value(pathKey).toString(), link.value(targetKey).toString()});
    }
    return links;
}

QJsonArray removedFoldersArray(const QVector<RemovedFolder>& folders)
{
    QJsonArray array;
    for (const RemovedFolder& folder : folders)
        array.append(QJsonObject{{pathKey, folder.path},
                                 {modeKey, static_cast<qint64>(folder.rights.mode)},
                                 {ownerKey, static_cast<qint64>(folder.rights.owner)},
                                 {groupKey, static_cast<qint64>(folder.rights.group)}});
    return array;
}

// A number that a field of the rights holds: none for any other value.
std::optional<quint32> rightsField(const QJsonObject& folder, const QString& key, qint64 most)
{
    const QJsonValue value = folder.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Rejects negative, too large and fractional numbers: for mode, 493 (0755) passes, while 4096
    // or 420.5 does not.
    if (number < 0 || number > static_cast<double>(most) || number != static_cast<double>(static_cast<qint64>(number)))
        return std::nullopt;
    return static_cast<quint32>(number);
}

// No key: none removed.
std::optional<QVector<RemovedFolder>> removedFoldersFrom(const QJsonObject& object)
{
    // Unlike the other lists, this key is optional, matching toJournalContent, which leaves it out
    // when empty.
    if (!object.contains(foldersRemovedKey))
        return QVector<RemovedFolder>{};
    const QJsonValue value = object.value(foldersRemovedKey);
    if (!value.isArray())
        return std::nullopt;
    QVector<RemovedFolder> folders;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject folder = item.toObject();
        // Owner and group are below the value that means "none" to the system.
        constexpr qint64 mostId = 0xfffffffeLL;
        // Mode is held to 07777, the permission bits with setuid, setgid and sticky.
        const std::optional<quint32> mode = rightsField(folder, modeKey, 07777);
        const std::optional<quint32> owner = rightsField(folder, ownerKey, mostId);
        const std::optional<quint32> group = rightsField(folder, groupKey, mostId);
        if (!folder.value(pathKey).isString() || !mode || !owner || !group)
            return std::nullopt;
        folders.append({folder.value(pathKey).toString(), {.mode = *mode, .owner = *owner, .group = *group}});
    }
    return folders;
}

std::optional<QVector<MoveBatch>> movesFrom(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QVector<MoveBatch> moves;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject batch = item.toObject();
        // paths must be a list of strings, and from and to must be strings, or the whole move list
        // fails.
        const std::optional<QStringList> paths = josch::jsonStringList(batch.value(pathsKey));
        if (!batch.value(fromKey).isString() || !batch.value(toKey).isString() || !paths)
            return std::nullopt;
        moves.append({batch.value(fromKey).toString(), batch.value(toKey).toString(), *paths});
    }
    return moves;
}

// The folder and every folder above it up to base, which is included.
void addFoldersUpTo(QSet<QString>& folders, const QString& folder, const QString& base)
{
    // Walks upward, inserting each folder; it stops at one already present, at base, or right
    // after inserting a folder outside base. With base /a, folder /a/b/c adds /a/b/c, /a/b and /a;
    // if /a/b was present, it adds only /a/b/c.
    for (QString current = folder; !folders.contains(current); current = QFileInfo(current).absolutePath()) {
        folders.insert(current);
        if (current == base || !current.startsWith(base))
            return;
    }
}

} // namespace

ChangeRecord ChangeRecord::reversed() const
{
    ChangeRecord other;
    // Batches go in reverse order, each with from and to swapped and its paths reversed, so the
    // last move made is the first undone.
    for (auto batch = moves.crbegin(); batch != moves.crend(); ++batch) {
        QStringList paths = batch->paths;
        std::reverse(paths.begin(), paths.end());
        other.moves.append({batch->to, batch->from, paths});
    }
    // Made and removed links trade places. Only moves and links carry over; folders, retirement,
    // install actions and origins stay default in the result.
    other.linksMade = linksRemoved;
    other.linksRemoved = linksMade;
    return other;
}

QStringList ChangeRecord::foldersReceiving() const
{
    QSet<QString> folders;
    for (const MoveBatch& batch : moves) {
        // Cleaned first so that a trailing slash does not make absolutePath return the target
        // itself: /opt/app/ becomes /opt/app, whose parent is /opt.
        const QString to = QDir::cleanPath(batch.to);
        // The folder the batch moves into may be new itself.
        addFoldersUpTo(folders, QFileInfo(to).absolutePath(), QFileInfo(to).absolutePath());
        for (const QString& path : batch.paths)
            addFoldersUpTo(folders, QFileInfo(to + QLatin1Char('/') + path).absolutePath(), to);
    }
    for (const QVector<LinkRecord>* links : {&linksMade, &linksRemoved}) {
        for (const LinkRecord& link : *links) {
            const QString folder = QFileInfo(link.path).absolutePath();
            folders.insert(folder);
        }
    }
    for (const QString& folder : foldersMade)
        folders.insert(QFileInfo(folder).absolutePath());
    QStringList list(folders.cbegin(), folders.cend());
    list.sort();
    return list;
}

int formatOf(const ChangeRecord& record)
{
    // Only a record with install actions takes the newer format; fromJournalContent reads that key
    // only above the first format, so any other record reads back the same under the first.
    return record.installActions ? changeRecordFormat : firstChangeRecordFormat;
}

QByteArray toJournalContent(const ChangeRecord& record)
{
    QJsonArray moves;
    for (const MoveBatch& batch : record.moves)
        moves.append(QJsonObject{{fromKey, batch.from}, {toKey, batch.to},
                                 {pathsKey, QJsonArray::fromStringList(batch.paths)}});
    QJsonObject content{{movesKey, moves},
                        {linksMadeKey, linksArray(record.linksMade)},
                        {linksRemovedKey, linksArray(record.linksRemoved)},
                        {foldersMadeKey, QJsonArray::fromStringList(record.foldersMade)}};
    // Left out when empty; removedFoldersFrom reads a missing key as an empty list.
    if (!record.foldersRemoved.isEmpty())
        content.insert(foldersRemovedKey, removedFoldersArray(record.foldersRemoved));
    if (record.retirement)
        content.insert(retirementKey, QJsonObject{{versionKey, record.retirement->version},
                                                  {folderKey, record.retirement->folder}});
    // Written as an object even with both filters absent, so install actions with no filters still
    // read back as present.
    if (record.installActions) {
        QJsonObject actions;
        insertSpec(actions, runOnlyKey, record.installActions->runOnly);
        insertSpec(actions, skipKey, record.installActions->skip);
        content.insert(installActionsKey, actions);
    }
    return QJsonDocument(content).toJson(QJsonDocument::Compact);
}

std::optional<ChangeRecord> fromJournalContent(const QByteArray& content, int format)
{
    // Format numbers outside the known range fail before any parsing.
    if (format < firstChangeRecordFormat || format > changeRecordFormat)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<QVector<MoveBatch>> moves = movesFrom(object.value(movesKey));
    const std::optional<QVector<LinkRecord>> linksMade = linksFrom(object.value(linksMadeKey));
    const std::optional<QVector<LinkRecord>> linksRemoved = linksFrom(object.value(linksRemovedKey));
    const std::optional<QStringList> foldersMade = josch::jsonStringList(object.value(foldersMadeKey));
    const std::optional<QVector<RemovedFolder>> foldersRemoved = removedFoldersFrom(object);
    // All five lists must read, and any failure rejects the record; only foldersRemoved may be
    // absent from the object.
    if (!moves || !linksMade || !linksRemoved || !foldersMade || !foldersRemoved)
        return std::nullopt;
    ChangeRecord record{.moves = *moves,
                        .linksMade = *linksMade,
                        .linksRemoved = *linksRemoved,
                        .foldersMade = *foldersMade,
                        .foldersRemoved = *foldersRemoved};
    if (object.contains(retirementKey)) {
        const QJsonObject retirement = object.value(retirementKey).toObject();
        if (!retirement.value(versionKey).isString() || !retirement.value(folderKey).isString())
            return std::nullopt;
        record.retirement = Retirement{retirement.value(versionKey).toString(), retirement.value(folderKey).toString()};
    }
    // Version 1 knows no such key: a reader of it passes it by, and so does this one.
    if (format > firstChangeRecordFormat && object.contains(installActionsKey)) {
        record.installActions = installActionsFrom(object.value(installActionsKey));
        if (!record.installActions)
            return std::nullopt;
    }
    return record;
}

namespace {

const QString absentOrigin = QStringLiteral("-");

QString originText(const OriginIdentity& origin)
{
    switch (origin.kind) {
    case OriginIdentity::Kind::Absent:
        return absentOrigin;
    case OriginIdentity::Kind::File:
        return platform::toText(origin.file);
    case OriginIdentity::Kind::Unknown:
        break;
    }
    // Unknown, and any value outside the enumeration, gives empty text, which originFrom reads
    // back as a default OriginIdentity.
    return {};
}

std::optional<OriginIdentity> originFrom(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return OriginIdentity{};
    if (text == absentOrigin)
        return OriginIdentity{.kind = OriginIdentity::Kind::Absent};
    // Any other text must parse as a file identity, or the origins as a whole are rejected.
    const std::optional<platform::FileIdentity> file = platform::fileIdentityFromText(text);
    if (!file)
        return std::nullopt;
    return OriginIdentity{.kind = OriginIdentity::Kind::File, .file = *file};
}

} // namespace

QString toJournalOrigins(const ChangeRecord& record)
{
    QJsonArray batches;
    // Stays false when no batch holds an origin other than Unknown. The empty string is then
    // returned, which withJournalOrigins takes as no origins, so a record with only unknown
    // origins stores none at all.
    bool known = false;
    for (const MoveBatch& batch : record.moves) {
        QJsonArray origins;
        for (const OriginIdentity& origin : batch.origins) {
            origins.append(originText(origin));
            known = known || origin.kind != OriginIdentity::Kind::Unknown;
        }
        batches.append(origins);
    }
    return known ? QString::fromUtf8(QJsonDocument(batches).toJson(QJsonDocument::Compact)) : QString();
}

std::optional<ChangeRecord> withJournalOrigins(ChangeRecord record, const QString& origins)
{
    // No stored origins: the record comes back as it is.
    if (origins.isEmpty())
        return record;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(origins.toUtf8(), &error);
    // There must be one array per move batch, in the same order, or the origins do not fit this
    // record.
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != record.moves.size())
        return std::nullopt;
    for (qsizetype index = 0; index < record.moves.size(); ++index) {
        MoveBatch& batch = record.moves[index];
        const QJsonArray texts = document.array().at(index).toArray();
        // Per batch, either no texts or exactly one per path: a batch of 3 paths accepts 0 or 3.
        if (!texts.isEmpty() && texts.size() != batch.paths.size())
            return std::nullopt;
        batch.origins.clear();
        for (const QJsonValue& text : texts) {
            const std::optional<OriginIdentity> origin = originFrom(text);
            if (!origin)
                return std::nullopt;
            batch.origins.append(*origin);
        }
    }
    return record;
}

} // namespace zentor::step
