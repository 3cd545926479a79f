#include "settings/repository_credentials.h"

#include "platform/owner_only_file.h"
#include "platform/unfinished_replacements.h"
#include "util/application_data.h"
#include "util/plain_url.h"
#include "util/url_characters.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <chrono>

namespace zentor {

namespace {

Q_LOGGING_CATEGORY(credentialsLog, "zentor.credentials", QtInfoMsg)

const QString repositoriesKey = QStringLiteral("repositories");
const QString urlKey = QStringLiteral("url");
const QString userKey = QStringLiteral("user");
const QString passwordKey = QStringLiteral("password");
const QString usedByKey = QStringLiteral("usedBy");

// The URL of an entry that names its scheme, read as a typed one is: its
// host in Unicode as current IDNA reads it ("faß.de" is "xn--fa-hia.de",
// which Qt's own reading makes "fass.de", another domain). A text that this
// reading refuses is read as Qt reads it, for the decoded form that older
// versions wrote, where it holds ASCII alone: beyond ASCII Qt's reading
// could name another host than the text shows.
QUrl urlOfEntry(const QString& text)
{
    if (const std::expected<QUrl, util::UrlFault> read = util::readPlainUrl(text); read && util::namesAScheme(text))
        return *read;
    return util::isAscii(text) ? QUrl(text, QUrl::TolerantMode) : QUrl();
}

bool anyLiesIn(const QVector<QUrl>& urls, const QUrl& repository)
{
    return std::any_of(urls.cbegin(), urls.cend(), [&repository](const QUrl& url) { return liesIn(url, repository); });
}

// Adds the place to the entry's "usedBy"; whether it was not there. A
// "usedBy" that is no list is the user's, and left as it stands.
bool addPlace(QJsonObject& entry, const QString& place)
{
    const QJsonValue stored = entry.value(usedByKey);
    if (!stored.isUndefined() && !stored.isArray())
        return false;
    QJsonArray places = stored.toArray();
    if (places.contains(place))
        return false;
    places.append(place);
    entry.insert(usedByKey, places);
    return true;
}

// Takes the place off the entry's "usedBy"; whether it was there.
bool removePlace(QJsonObject& entry, const QString& place)
{
    QJsonArray places = entry.value(usedByKey).toArray();
    bool removed = false;
    for (qsizetype index = places.size() - 1; index >= 0; --index) {
        if (places.at(index) == place) {
            places.removeAt(index);
            removed = true;
        }
    }
    if (removed)
        entry.insert(usedByKey, places);
    return removed;
}


// A change holds the lock for moments, and a holder that dies lets go at
// once: the wait only ends a run that is stuck.
constexpr std::chrono::seconds lockWait{60};

// A file that cannot be used is never written over: the user's logins in it
// stay until the user puts it right.
QString unusableFile(const QString& why)
{
    return why + QStringLiteral(". No login is taken from it or kept in it until it is mended or moved away.");
}

QString notACredentialsFile(const QString& path, const QString& why)
{
    return unusableFile(QStringLiteral("%1 is not a credentials file: %2").arg(path, why));
}

} // namespace

const QString RepositoryCredentials::fileName = QStringLiteral("zentor.credentials");
const QString RepositoryCredentials::configFilePlace = QStringLiteral("zentor.config");

QString RepositoryCredentials::defaultFilePath()
{
    const std::expected<QString, QString> directory = util::usableApplicationDataDirectory();
    return directory && !directory->isEmpty() ? QDir(*directory).filePath(fileName) : QString();
}

RepositoryCredentials::RepositoryCredentials(QString filePath) : path(std::move(filePath)) {}

RepositoryLogins RepositoryCredentials::loginsOf(const Contents& contents)
{
    RepositoryLogins logins;
    for (const Entry& entry : contents.entries) {
        if (entry.login)
            logins.put(entry.repository, *entry.login);
    }
    return logins;
}

void RepositoryCredentials::put(Contents& contents, const RepositoryLogin& login)
{
    const QUrl repository = repositoryOf(login.repository);
    QVector<Entry>& entries = contents.entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&repository](const Entry& entry) {
                                     return !entry.login && entry.repository == repository;
                                 }),
                  entries.end());
    const auto serving = std::find_if(entries.rbegin(), entries.rend(), [&repository](const Entry& entry) {
        return entry.login && entry.repository == repository;
    });
    const qsizetype at = serving == entries.rend() ? entries.size() : entries.rend() - serving - 1;
    if (at == entries.size())
        entries.append(Entry{.repository = repository});
    Entry& entry = entries[at];
    QJsonObject object = entry.stored.toObject();
    object.insert(urlKey, repository.toString(QUrl::FullyEncoded));
    object.insert(userKey, login.login.user);
    object.insert(passwordKey, login.login.password);
    entry.login = login.login;
    entry.stored = object;
}

std::expected<RepositoryCredentials::Lock, QString> RepositoryCredentials::lock() const
{
    if (path.isEmpty())
        return std::unexpected(QStringLiteral("There is no application data folder to keep the login in."));
    const QFileInfo file(path);
    QDir().mkpath(file.absolutePath());
    std::expected<platform::OwnerOnlyLock, platform::LockFailure> held = platform::OwnerOnlyLock::lock(
        file.absolutePath(), file.fileName() + QStringLiteral(".lock"), std::chrono::steady_clock::now() + lockWait);
    if (!held)
        return std::unexpected(held.error().reason);
    platform::removeUnfinishedReplacements(path);
    return Lock(std::move(*held));
}

std::expected<std::optional<util::Login>, QString> RepositoryCredentials::loginFor(const QUrl& url) const
{
    const std::expected<Contents, QString> contents = read();
    if (!contents)
        return std::unexpected(contents.error());
    return loginsOf(*contents).loginFor(url);
}

void RepositoryCredentials::forEachEntry(Contents& contents,
                                        const std::function<bool(const Entry&, QJsonObject&)>& visit)
{
    QVector<Entry> kept;
    for (Entry& entry : contents.entries) {
        if (entry.repository.isValid() && entry.stored.isObject()) {
            QJsonObject object = entry.stored.toObject();
            const bool gone = visit(entry, object);
            entry.stored = object;
            if (gone)
                continue;
        }
        kept.append(entry);
    }
    contents.entries = kept;
}

std::expected<void, QString> RepositoryCredentials::record(const Lock& lock, const QVector<RepositoryLogin>& logins,
                                                           const QVector<StoredUrls>& uses) const
{
    std::expected<Contents, QString> contents = read();
    if (!contents)
        return std::unexpected(contents.error());
    // A login put in place of an earlier version's keeps its entry, with
    // what the entry holds, and gets no places.
    bool changed = !logins.isEmpty();
    for (const RepositoryLogin& each : logins)
        put(*contents, each);
    forEachEntry(*contents, [&uses, &changed](const Entry& entry, QJsonObject& object) {
        if (entry.withoutRecordOfPlaces)
            return false;
        for (const StoredUrls& place : uses) {
            if (anyLiesIn(place.urls, entry.repository))
                changed = addPlace(object, place.storedIn) || changed;
        }
        return false;
    });
    if (!changed)
        return {};
    return write(lock, *contents);
}

std::expected<void, QString> RepositoryCredentials::forgetWhereUnused(const Lock& lock,
                                                                      const QVector<StoredUrls>& stored) const
{
    std::expected<Contents, QString> contents = read();
    if (!contents)
        return std::unexpected(contents.error());
    bool changed = false;
    forEachEntry(*contents, [&stored, &changed](const Entry& entry, QJsonObject& object) {
        bool removed = false;
        for (const StoredUrls& place : stored) {
            if (!anyLiesIn(place.urls, entry.repository))
                removed = removePlace(object, place.storedIn) || removed;
        }
        changed = changed || removed;
        // Only the last place taken off ends it: one whose list the user
        // emptied stays.
        return removed && object.value(usedByKey).toArray().isEmpty();
    });
    if (!changed)
        return {};
    return write(lock, *contents);
}

std::expected<void, QString> RepositoryCredentials::write(const Lock&, const Contents& contents) const
{
    QJsonArray repositories;
    for (const Entry& entry : contents.entries)
        repositories.append(entry.stored);
    QJsonObject document = contents.document;
    document.insert(repositoriesKey, repositories);
    return platform::writeOwnerOnlyFile(path, QJsonDocument(document).toJson());
}

std::expected<RepositoryCredentials::Contents, QString> RepositoryCredentials::read() const
{
    if (path.isEmpty())
        return Contents{};
    const std::expected<platform::OwnerOnlyContent, QString> content = platform::readOwnerOnlyFile(path);
    if (!content)
        return std::unexpected(unusableFile(content.error()));
    if (content->narrowed)
        qCWarning(credentialsLog).noquote() << path << "could be read by other users; now only its owner can.";
    if (!content->bytes)
        return Contents{};

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*content->bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(notACredentialsFile(path, error.errorString()));
    const QJsonValue repositories = document.object().value(repositoriesKey);
    if (!repositories.isArray())
        return std::unexpected(notACredentialsFile(path, QStringLiteral("it has no array \"repositories\"")));
    Contents contents;
    contents.document = document.object();
    const QJsonArray entries = repositories.toArray();
    for (int index = 0; index < entries.size(); ++index) {
        const QJsonObject object = entries[index].toObject();
        const QUrl url = urlOfEntry(object.value(urlKey).toString());
        const bool readsAsUrl = url.isValid() && !url.host().isEmpty();
        const QString user = object.value(userKey).toString();
        // No password is an empty one; one that is no text is not guessed at.
        const QJsonValue password = object.value(passwordKey);
        const bool passwordIsText = password.isString() || password.isUndefined();
        if (readsAsUrl && !user.isEmpty() && passwordIsText) {
            contents.entries.append({.repository = repositoryOf(url),
                                     .login = util::Login{.user = user, .password = password.toString()},
                                     .stored = object,
                                     .withoutRecordOfPlaces = !object.contains(usedByKey)});
            continue;
        }
        const QString why = readsAsUrl && !user.isEmpty() ? QStringLiteral("holds a password that is not a text")
                                                          : QStringLiteral("needs a URL and a user name");
        qCWarning(credentialsLog).noquote()
            << QStringLiteral("%1: entry %2 %3 and is not used; it goes when its URL is set again with a login or "
                              "unset, or when the file is mended.")
                   .arg(path, QString::number(index + 1), why);
        contents.entries.append({.repository = readsAsUrl ? repositoryOf(url) : QUrl(), .stored = entries[index]});
    }
    return contents;
}

} // namespace zentor
