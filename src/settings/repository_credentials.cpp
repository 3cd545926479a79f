#include "settings/repository_credentials.h"

#include "platform/owner_only_file.h"
#include "platform/unfinished_replacements.h"
#include "util/application_data.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>

namespace zentor {

namespace {

Q_LOGGING_CATEGORY(credentialsLog, "zentor.credentials", QtInfoMsg)

const QString repositoriesKey = QStringLiteral("repositories");
const QString urlKey = QStringLiteral("url");
const QString userKey = QStringLiteral("user");
const QString passwordKey = QStringLiteral("password");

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

QString RepositoryCredentials::defaultFilePath()
{
    const std::expected<QString, QString> directory = util::usableApplicationDataDirectory();
    return directory && !directory->isEmpty() ? QDir(*directory).filePath(fileName) : QString();
}

RepositoryCredentials::RepositoryCredentials(QString filePath) : path(std::move(filePath)) {}

void RepositoryCredentials::dropUnused(QVector<UnusedEntry>& unused, const QVector<QUrl>& repositories)
{
    unused.erase(std::remove_if(unused.begin(), unused.end(),
                                [&repositories](const UnusedEntry& entry) {
                                    return repositories.contains(entry.repository);
                                }),
                 unused.end());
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
    return contents->logins.loginFor(url);
}

std::expected<void, QString> RepositoryCredentials::store(const Lock& lock, const QUrl& repository,
                                                          const util::Login& login) const
{
    std::expected<Contents, QString> contents = read();
    if (!contents)
        return std::unexpected(contents.error());
    contents->logins.put(repository, login);
    const QUrl stored = repositoryOf(repository);
    dropUnused(contents->unused, {stored});
    return write(lock, *contents);
}

std::expected<void, QString> RepositoryCredentials::forgetLoginsNotUsedBy(const Lock& lock,
                                                                          const QVector<QUrl>& used) const
{
    std::expected<Contents, QString> contents = read();
    if (!contents)
        return std::unexpected(contents.error());
    const auto unusedRepository = [&used](const QUrl& repository) {
        return repository.isValid()
               && std::none_of(used.cbegin(), used.cend(),
                               [&repository](const QUrl& each) { return liesIn(each, repository); });
    };
    QVector<QUrl> gone;
    for (const RepositoryLogin& entry : contents->logins.entries()) {
        if (unusedRepository(entry.repository))
            gone.append(entry.repository);
    }
    for (const UnusedEntry& entry : std::as_const(contents->unused)) {
        if (unusedRepository(entry.repository))
            gone.append(entry.repository);
    }
    if (gone.isEmpty())
        return {};
    contents->logins.remove(gone);
    for (const QUrl& repository : std::as_const(gone))
        contents->loginEntries.remove(repository);
    dropUnused(contents->unused, gone);
    return write(lock, *contents);
}

std::expected<void, QString> RepositoryCredentials::write(const Lock&, const Contents& contents) const
{
    QJsonArray repositories;
    for (const RepositoryLogin& entry : contents.logins.entries()) {
        QJsonObject object = contents.loginEntries.value(entry.repository);
        object.insert(urlKey, entry.repository.toString(QUrl::FullyEncoded));
        object.insert(userKey, entry.login.user);
        object.insert(passwordKey, entry.login.password);
        repositories.append(object);
    }
    for (const UnusedEntry& entry : contents.unused)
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
        // Tolerant: it takes the encoded form and the decoded one alike.
        const QUrl url(object.value(urlKey).toString(), QUrl::TolerantMode);
        const bool readsAsUrl = url.isValid() && !url.host().isEmpty();
        const QString user = object.value(userKey).toString();
        // No password is an empty one; one that is no text is not guessed at.
        const QJsonValue password = object.value(passwordKey);
        const bool passwordIsText = password.isString() || password.isUndefined();
        if (readsAsUrl && !user.isEmpty() && passwordIsText) {
            contents.logins.put(url, {.user = user, .password = password.toString()});
            contents.loginEntries.insert(repositoryOf(url), object);
            continue;
        }
        const QString why = readsAsUrl && !user.isEmpty() ? QStringLiteral("holds a password that is not a text")
                                                          : QStringLiteral("needs a URL and a user name");
        qCWarning(credentialsLog).noquote()
            << QStringLiteral("%1: entry %2 %3 and is not used; it goes when its URL is set again with a login or "
                              "unset, or when the file is mended.")
                   .arg(path, QString::number(index + 1), why);
        contents.unused.append({readsAsUrl ? repositoryOf(url) : QUrl(), entries[index]});
    }
    return contents;
}

} // namespace zentor
