#include "settings/repository_credentials.h"

#include "platform/owner_only_file.h"
#include "util/application_data.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

namespace zentor {

namespace {

Q_LOGGING_CATEGORY(credentialsLog, "zentor.credentials", QtInfoMsg)

const QString repositoriesKey = QStringLiteral("repositories");
const QString urlKey = QStringLiteral("url");
const QString userKey = QStringLiteral("user");
const QString passwordKey = QStringLiteral("password");

// The URL's folder without its login: its path is cut after the last "/",
// as the repository's files are found below it.
QUrl repositoryOf(const QUrl& url)
{
    QUrl repository = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment
                                   | QUrl::NormalizePathSegments);
    const QString path = repository.path(QUrl::FullyEncoded);
    repository.setPath(path.isEmpty() ? QStringLiteral("/") : path.left(path.lastIndexOf(QLatin1Char('/')) + 1),
                       QUrl::TolerantMode);
    return repository;
}

// Whether a URL of the server goes to the repository: "/repo/../admin" does not.
bool liesIn(const QUrl& url, const QUrl& repository)
{
    const QUrl normal = url.adjusted(QUrl::NormalizePathSegments);
    return util::isSameServer(normal, repository)
           && normal.path(QUrl::FullyEncoded).startsWith(repository.path(QUrl::FullyEncoded));
}

QString notACredentialsFile(const QString& path, const QString& why)
{
    return QStringLiteral("%1 is not a credentials file: %2").arg(path, why);
}

} // namespace

const QString RepositoryCredentials::fileName = QStringLiteral("zentor.credentials");

QString RepositoryCredentials::defaultFilePath()
{
    const std::expected<QString, QString> directory = util::usableApplicationDataDirectory();
    return directory && !directory->isEmpty() ? QDir(*directory).filePath(fileName) : QString();
}

RepositoryCredentials::RepositoryCredentials(QString filePath) : path(std::move(filePath)) {}

std::expected<std::optional<util::Login>, QString> RepositoryCredentials::loginFor(const QUrl& url) const
{
    const std::expected<QVector<Entry>, QString> entries = read();
    if (!entries)
        return std::unexpected(entries.error());
    const Entry* const serving = servingEntry(*entries, url);
    if (!serving)
        return std::nullopt;
    return serving->login;
}

std::expected<void, QString> RepositoryCredentials::store(const QUrl& repository, const util::Login& login) const
{
    if (path.isEmpty())
        return std::unexpected(QStringLiteral("There is no application data folder to keep the login in."));
    std::expected<QVector<Entry>, QString> entries = read();
    if (!entries)
        return std::unexpected(entries.error());
    const QUrl stored = repositoryOf(repository);
    entries->erase(std::remove_if(entries->begin(), entries->end(),
                                  [&stored](const Entry& entry) { return entry.repository == stored; }),
                   entries->end());
    entries->append({stored, login});
    return write(*entries);
}

std::expected<void, QString> RepositoryCredentials::forget(const QVector<QUrl>& dropped,
                                                           const QVector<QUrl>& kept) const
{
    std::expected<QVector<Entry>, QString> entries = read();
    if (!entries)
        return std::unexpected(entries.error());
    QVector<QUrl> unused;
    for (const QUrl& url : dropped) {
        const Entry* const serving = servingEntry(*entries, url);
        if (serving && std::none_of(kept.cbegin(), kept.cend(),
                                    [serving](const QUrl& each) { return liesIn(each, serving->repository); }))
            unused.append(serving->repository);
    }
    if (unused.isEmpty())
        return {};
    entries->erase(std::remove_if(entries->begin(), entries->end(),
                                  [&unused](const Entry& entry) { return unused.contains(entry.repository); }),
                   entries->end());
    return write(*entries);
}

const RepositoryCredentials::Entry* RepositoryCredentials::servingEntry(const QVector<Entry>& entries, const QUrl& url)
{
    const Entry* best = nullptr;
    for (const Entry& entry : entries) {
        if (liesIn(url, entry.repository)
            && (!best || entry.repository.path().size() > best->repository.path().size()))
            best = &entry;
    }
    return best;
}

std::expected<void, QString> RepositoryCredentials::write(const QVector<Entry>& entries) const
{
    QJsonArray repositories;
    for (const Entry& entry : entries)
        repositories.append(QJsonObject{{urlKey, entry.repository.toString()},
                                        {userKey, entry.login.user},
                                        {passwordKey, entry.login.password}});
    const QByteArray bytes = QJsonDocument(QJsonObject{{repositoriesKey, repositories}}).toJson();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return platform::writeOwnerOnlyFile(path, bytes);
}

std::expected<QVector<RepositoryCredentials::Entry>, QString> RepositoryCredentials::read() const
{
    if (path.isEmpty())
        return QVector<Entry>{};
    const std::expected<platform::OwnerOnlyContent, QString> content = platform::readOwnerOnlyFile(path);
    if (!content)
        return std::unexpected(content.error());
    if (content->narrowed)
        qCWarning(credentialsLog).noquote() << path << "could be read by other users; now only its owner can.";
    if (!content->bytes)
        return QVector<Entry>{};

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*content->bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(notACredentialsFile(path, error.errorString()));
    const QJsonValue repositories = document.object().value(repositoriesKey);
    if (!repositories.isArray())
        return std::unexpected(notACredentialsFile(path, QStringLiteral("it has no array \"repositories\"")));
    QVector<Entry> entries;
    for (const QJsonValue& value : repositories.toArray()) {
        const QJsonObject object = value.toObject();
        const QUrl url(object.value(urlKey).toString(), QUrl::StrictMode);
        const QString user = object.value(userKey).toString();
        if (!url.isValid() || url.host().isEmpty() || user.isEmpty())
            return std::unexpected(notACredentialsFile(
                path, QStringLiteral("entry %1 needs a URL and a user name").arg(entries.size() + 1)));
        entries.append({repositoryOf(url), {.user = user, .password = object.value(passwordKey).toString()}});
    }
    return entries;
}

} // namespace zentor
