#include "settings/settings_store.h"

#include "platform/stop_point.h"
#include "settings/config_file_change.h"
#include "settings/config_file_content.h"
#include "settings/repository_url_values.h"
#include "settings/setting_keys.h"
#include "util/application_data.h"
#include "util/repository_url_check.h"
#include "util/url_credentials.h"
#include "util/url_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace zentor {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "zentor.settingsstore", QtInfoMsg)

// A repository URL as the store keeps it: its path ends with "/" (as
// written: an encoded "/", "a%2Fb", ends no folder).
QUrl asFolder(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    return path.endsWith(QLatin1Char('/')) ? url : util::withEncodedPath(url, path + QLatin1Char('/'));
}

// The URLs of the texts that are URLs (util::readPlainUrl), in their order.
QVector<QUrl> readableUrls(const QStringList& texts)
{
    QVector<QUrl> urls;
    for (const QString& text : texts) {
        if (const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(text))
            urls.append(*url);
    }
    return urls;
}

// A stored text that is no URL as typed, with the shape of a login that it
// holds hidden (util::urlTextWithoutLoginShape): it serves as no address, and
// other users read where it is stored. A password without a user name stays
// one ("https://:***@host/"), so that the run that refuses the value tells
// that, where a hidden login ("***@") stands for one that cannot be told
// apart from the address.
QString hiddenWhereRefused(const QString& stored)
{
    const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(stored);
    if (url)
        return stored;
    QString hidden = util::urlTextWithoutLoginShape(stored);
    if (url.error() == util::UrlFault::PasswordWithoutUser) {
        if (const qsizetype login = hidden.indexOf(QLatin1String("***@")); login >= 0)
            hidden.insert(login, QLatin1Char(':'));
    }
    return hidden;
}

// A login to move to the credentials file, or to hide where it is stored.
bool holdsLogin(const QStringList& urls)
{
    return std::any_of(urls.cbegin(), urls.cend(), [](const QString& text) {
        const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(text);
        return url ? !url->userInfo().isEmpty() : util::urlTextWithoutLoginShape(text) != text;
    });
}

// Why a setting was not saved to the storage ("registry"), the cause in the
// storage's words where it gave them.
QString notSaved(const QString& key, const QString& storage, const QString& cause)
{
    return QStringLiteral("Failed to save setting \"%1\" to the %2").arg(key, storage)
        + (cause.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (%1).").arg(cause));
}

} // namespace

SettingsStore::SettingsStore()
    // Settings that another user could have written are no settings of ours.
    : SettingsStore(configFileIn(util::usableApplicationDataDirectory().value_or(QString())))
{
}

SettingsStore::SettingsStore(const QString& configFilePath)
    : configPath(configFilePath.isEmpty() ? QString() : QFileInfo(configFilePath).absoluteFilePath()),
      credentials(configFilePath.isEmpty()
                      ? QString()
                      : QFileInfo(configFilePath).absoluteDir().filePath(RepositoryCredentials::fileName))
{
    loadConfigFile();
}

QString SettingsStore::configFileIn(const QString& directory)
{
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/zentor.config");
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::setRegistryTable(std::unique_ptr<SettingsTable> table, QString registryFile)
{
    registryTable = std::move(table);
    registryPlace = std::move(registryFile);
}

void SettingsStore::setOverride(const QString& key, const QVariant& value)
{
    overrides.insert(key, value);
}

SettingsStore::Value SettingsStore::value(const QString& key) const
{
    // A value that is null (invalid, or a null text) leaves the choice to the next source;
    // an empty but non-null text is a value.
    if (QVariant value = overrideValue(key); !value.isNull())
        return {Source::Override, value};
    if (QVariant value = registryValue(key); !value.isNull())
        return {Source::Registry, value};
    if (QVariant value = fileValue(key); !value.isNull())
        return {Source::ConfigFile, value};
    return {Source::Default, defaultValue(key)};
}

SettingsStore::Change SettingsStore::setValue(const QString& key, const QVariant& value, Storage storage)
{
    if (storage == Storage::ConfigFile && !configPath.isEmpty())
        return setValue(lockForChange(), key, value, storage);
    return setValue(std::unexpected(QString()), key, value, storage);
}

SettingsStore::Change SettingsStore::setValue(const CredentialsLock& held, const QString& key, const QVariant& value,
                                              Storage storage)
{
    switch (storage) {
    case Storage::ConfigFile: {
        if (configPath.isEmpty())
            return std::unexpected(QStringLiteral("Failed to save setting \"%1\" to the configuration file: the "
                                                  "application data folder is not used.")
                                       .arg(key));
        const std::expected<void, QString> written = writeFileValue(held, key, value);
        if (written)
            return {};
        return std::unexpected(fileNotSaved(key, written.error()));
    }
    case Storage::Registry: {
        if (!registryTable)
            return std::unexpected(QStringLiteral("Registry is not available."));
        // A registry that another process holds locked is the usual cause.
        const std::expected<void, QString> written = writeRegistryValue(key, value);
        if (written)
            return {};
        return std::unexpected(notSaved(key, QStringLiteral("registry"), written.error()));
    }
    }
    return std::unexpected(QStringLiteral("Cannot save to selected storage."));
}

SettingsStore::ConfigFileStatus SettingsStore::configFileStatus() const
{
    if (!configFile)
        return ConfigFileStatus::AccessError;
    if (*configFile && !(*configFile)->faults().isEmpty())
        return ConfigFileStatus::FormatError;
    return ConfigFileStatus::NoError;
}

std::optional<QString> SettingsStore::configFileProblem() const
{
    if (!configFile)
        return configFile.error() + QLatin1Char('.');
    if (!*configFile || (*configFile)->faults().isEmpty())
        return std::nullopt;
    const QVector<ConfigFileFault>& faults = (*configFile)->faults();
    QString problem = configFileFaultText(faults.first(), configPath, (*configFile)->holdsLogin());
    if (faults.size() == 1)
        return problem;
    QStringList others;
    for (qsizetype index = 1; index < faults.size(); ++index)
        others.append(QString::number(faults.at(index).lineNumber));
    return problem + QStringLiteral(" Neither do these lines read as they look: %1.").arg(others.join(QStringLiteral(", ")));
}

QString SettingsStore::fileNotSaved(const QString& key, const QString& cause) const
{
    return notSaved(key, QStringLiteral("configuration file \"%1\"").arg(configFilePath()), cause);
}

QVector<QUrl> SettingsStore::withUsableLogins(QVector<QUrl> urls, Source source) const
{
    if (source != Source::ConfigFile || configFileStatus() != ConfigFileStatus::FormatError)
        return urls;
    for (QUrl& url : urls)
        url = url.adjusted(QUrl::RemoveUserInfo);
    return urls;
}

std::optional<QString> SettingsStore::configFileKept() const
{
    if (configFileStatus() == ConfigFileStatus::FormatError)
        return QStringLiteral("while a line of it does not read as it looks");
    return configFileKeptAsItStands(configPath);
}

QString SettingsStore::configFilePath() const
{
    return configPath;
}

bool SettingsStore::dumpJsonInputOutput() const
{
    return value(settingKeys::dumpJsonInputOutput).value.toBool();
}

QStringList SettingsStore::loggingRules() const
{
    return value(settingKeys::loggingRules).value.toStringList();
}

QVector<QUrl> SettingsStore::repositoryUrls() const
{
    const Value counting = value(settingKeys::repositoryUrl);
    return withUsableLogins(readableUrls(counting.value.toStringList()), counting.source);
}

std::expected<QVector<QUrl>, QString> SettingsStore::requestedRepositoryUrls() const
{
    const Value counting = value(settingKeys::repositoryUrl);
    const QString outcome = QStringLiteral("nothing was done. ");
    // A line that would set the value and does not read as it looks is
    // read as nothing, and no other value counts in its place.
    if (counting.source <= Source::ConfigFile && configFile && *configFile) {
        if (const std::optional<ConfigFileFault> fault = (*configFile)->faultOf(settingKeys::repositoryUrl))
            return std::unexpected(
                QStringLiteral("The value of RepositoryUrl in the configuration file does not read as it looks, and "
                               "is not used; ")
                + outcome + configFileFaultText(*fault, configPath, (*configFile)->holdsLogin()));
    }
    QVector<QUrl> urls;
    for (const QString& text : counting.value.toStringList()) {
        const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(text);
        if (!url)
            return std::unexpected(util::repositoryUrlRefusal(
                text, url.error(),
                outcome
                    + repositoryUrlValueMend(counting.source, configFilePath(), util::repositoryUrlMend(),
                                             configFileKept())));
        urls.append(*url);
    }
    return withUsableLogins(urls, counting.source);
}

RepositoryLogins SettingsStore::loginsForThisRun() const
{
    return RepositoryLogins(readableUrls(registryValue(settingKeys::repositoryUrl).toStringList())
                            + readableUrls(overrideValue(settingKeys::repositoryUrl).toStringList()));
}

QString SettingsStore::stderrLogLevel() const
{
    return value(settingKeys::stderrLogLevel).value.toString();
}

SettingsStore::Change SettingsStore::setDumpJsonInputOutput(bool dump, Storage storage)
{
    return setValue(settingKeys::dumpJsonInputOutput, QVariant(dump), storage);
}

SettingsStore::Change SettingsStore::setLoggingRules(const QStringList& rules, Storage storage)
{
    return setValue(settingKeys::loggingRules, QVariant(rules), storage);
}

SettingsStore::Change SettingsStore::setRepositoryUrls(const QVector<QUrl>& urls, Storage storage)
{
    QStringList asFolders;
    for (const QUrl& url : urls) {
        const QUrl folder = asFolder(url);
        const QString text = folder.toString(QUrl::FullyEncoded);
        // Each run reads the stored text anew: one that it would read as
        // another URL, or as none, is not stored. Where the "/" that makes
        // it a folder gives the text a fault of its own ("/r/.a" becomes
        // "/r/.a/", whose segment ".a" the request would drop), that fault
        // is told.
        const std::expected<QUrl, util::UrlFault> stored = util::readPlainUrl(text);
        if (stored != folder)
            return std::unexpected(util::repositoryUrlRefusal(
                text, stored ? util::UrlFault(util::UrlFault::NotAnAddress) : stored.error(),
                QStringLiteral("nothing was stored.")));
        asFolders.append(text);
    }
    return changeRepositoryUrls(lockForChange(), asFolders, storage);
}

void SettingsStore::moveRepositoryLoginsToCredentials()
{
    moveLoginsToCredentials({Storage::ConfigFile, Storage::Registry});
}

void SettingsStore::moveRegistryLoginsToCredentials()
{
    moveLoginsToCredentials({Storage::Registry});
}

void SettingsStore::moveLoginsToCredentials(const QVector<Storage>& storages)
{
    // Without the lock, the file's URLs as the run found them at its start;
    // under it, as they stand.
    const auto urlsIn = [this](Storage storage, const RepositoryCredentials::Lock* held) {
        if (storage == Storage::Registry)
            return registryValue(settingKeys::repositoryUrl).toStringList();
        // A file that cannot be read, or does not read as it looks, is not
        // written over.
        if (configFileStatus() != ConfigFileStatus::NoError)
            return QStringList();
        if (!held)
            return fileValue(settingKeys::repositoryUrl).toStringList();
        return storedValues(*held, settingKeys::repositoryUrl, storage).value_or(QStringList());
    };
    // The look without the lock spares the common run, which has no login to
    // move, the lock; under it the URLs are read again, as a run that set
    // others since would see them overwritten by the ones read before.
    if (std::none_of(storages.cbegin(), storages.cend(),
                     [&urlsIn](Storage storage) { return holdsLogin(urlsIn(storage, nullptr)); }))
        return;
    platform::stopPoint("stored-logins-found");
    const CredentialsLock held = lockForChange();
    for (const Storage storage : storages) {
        const QStringList urls = urlsIn(storage, held ? &*held : nullptr);
        if (!holdsLogin(urls))
            continue;
        // Nobody asked for this change: the log alone tells that it failed.
        if (const Change moved = changeRepositoryUrls(held, urls, storage); !moved)
            qCWarning(settingsLog).noquote() << moved.error();
    }
}

SettingsStore::Change SettingsStore::changeRepositoryUrls(const CredentialsLock& held, const QStringList& urls,
                                                          Storage storage)
{
    const UrlsWithoutLogins taken = withoutLogins(urls);
    // A storage that is not there fails as setValue tells, with nothing noted.
    if (!isAttached(storage))
        return setValue(held, settingKeys::repositoryUrl, QVariant(taken.urls), storage);
    // Nor is a login noted for a file that will not take its URL.
    if (storage == Storage::ConfigFile && configFileStatus() == ConfigFileStatus::FormatError)
        return std::unexpected(fileNotSaved(settingKeys::repositoryUrl, faultyConfigFileCause()));
    // Recorded before the URLs are stored, so that a run killed in between
    // leaves what the next change completes (see RepositoryCredentials).
    const std::expected<void, QString> recorded = recordLogins(held, taken.logins, storage, readableUrls(taken.urls));
    if (!recorded) {
        if (!taken.logins.isEmpty())
            return std::unexpected(QStringLiteral("Failed to store the login of %1: %2")
                                       .arg(util::urlForLog(taken.logins.first().repository), recorded.error()));
        qCWarning(settingsLog).noquote() << "Failed to note where the logins of repositories are used:"
                                         << recorded.error();
    }
    platform::stopPoint("repository-logins-recorded");
    if (Change set = setValue(held, settingKeys::repositoryUrl, QVariant(taken.urls), storage); !set)
        return set;
    platform::stopPoint("repository-urls-stored");
    // What could not be recorded is not forgotten either.
    if (recorded && held)
        forgetUnusedLogins(*held);
    return {};
}

SettingsStore::UrlsWithoutLogins SettingsStore::withoutLogins(const QStringList& urls)
{
    UrlsWithoutLogins taken;
    for (const QString& text : urls) {
        const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(text);
        // As older versions or a hand stored it: it serves as no address,
        // and other users read where it is stored; its login is hidden
        // there. The log has it at the info level: the run that uses the
        // value refuses it on the front end, naming it hidden and how to
        // mend it.
        if (!url) {
            const QString hidden = hiddenWhereRefused(text);
            if (hidden != text)
                qCInfo(settingsLog).noquote()
                    << QStringLiteral("The repository URL \"%1\" %2; it is kept with the login hidden.")
                           .arg(util::refusedUrlText(hidden), util::urlFaultText(url.error()));
            taken.urls.append(hidden);
            continue;
        }
        if (url->userInfo().isEmpty()) {
            taken.urls.append(text);
            continue;
        }
        const QUrl repository = url->adjusted(QUrl::RemoveUserInfo);
        // A password without a user name logs nobody in; it is dropped.
        if (const std::optional<util::Login> login = util::loginOf(*url))
            taken.logins.append({repository, *login});
        taken.urls.append(repository.toString(QUrl::FullyEncoded));
    }
    return taken;
}

bool SettingsStore::isAttached(Storage storage) const
{
    switch (storage) {
    case Storage::ConfigFile:
        return !configPath.isEmpty();
    case Storage::Registry:
        return registryTable != nullptr;
    }
    return false;
}

QVector<StoredUrls> SettingsStore::storedRepositoryUrls(const RepositoryCredentials::Lock& held,
                                                       PlacesRead read) const
{
    QVector<StoredUrls> stored;
    const auto add = [&](const QString& place, Storage storage) {
        const std::optional<QStringList> values = storedValues(held, settingKeys::repositoryUrl, storage);
        if (!values)
            return;
        const QVector<QUrl> urls = readableUrls(*values);
        if (read == PlacesRead::EachAsWhole && urls.size() != values->size())
            return;
        stored.append({place, urls});
    };
    if (isAttached(Storage::ConfigFile))
        add(RepositoryCredentials::configFilePlace, Storage::ConfigFile);
    if (isAttached(Storage::Registry))
        add(registryPlace, Storage::Registry);
    return stored;
}

std::expected<void, QString> SettingsStore::recordLogins(const CredentialsLock& held,
                                                        const QVector<RepositoryLogin>& logins, Storage storage,
                                                        const QVector<QUrl>& newUrls) const
{
    // Without a file nothing is kept, and nothing is to be noted.
    if (credentials.filePath().isEmpty() && logins.isEmpty())
        return {};
    if (!held)
        return std::unexpected(held.error());
    // The place that this change edits uses what it holds until the change
    // is stored, and what the change stores from then on.
    QVector<StoredUrls> uses = storedRepositoryUrls(*held, PlacesRead::WhatReads);
    const QString edited = storage == Storage::ConfigFile ? RepositoryCredentials::configFilePlace : registryPlace;
    const auto place = std::find_if(uses.begin(), uses.end(),
                                    [&edited](const StoredUrls& each) { return each.storedIn == edited; });
    // One that cannot be read still gets what it will hold.
    if (place != uses.end())
        place->urls += newUrls;
    else
        uses.append({edited, newUrls});
    return credentials.record(*held, logins, uses);
}

std::optional<QStringList> SettingsStore::storedValues(const RepositoryCredentials::Lock& held, const QString& key,
                                                       Storage storage) const
{
    switch (storage) {
    case Storage::ConfigFile: {
        if (configPath.isEmpty())
            return QStringList();
        const std::expected<QVariant, QString> value = configFileValue(held, configPath, key);
        if (!value)
            return std::nullopt;
        return value->toStringList();
    }
    case Storage::Registry:
        if (!registryTable)
            return QStringList();
        if (const std::expected<QStringList, QString> values = registryTable->values(key))
            return *values;
        return std::nullopt;
    }
    return std::nullopt;
}

SettingsStore::CredentialsLock SettingsStore::lockForChange() const
{
    CredentialsLock held = credentials.lock();
    if (held && !configPath.isEmpty())
        removeUnfinishedConfigChanges(*held, configPath);
    return held;
}

void SettingsStore::forgetUnusedLogins(const RepositoryCredentials::Lock& held) const
{
    // As they are now, under the lock: another run may have changed the
    // files since this one read them. A place that cannot be read keeps the
    // logins it may use, and so does one that holds a text that is no URL as
    // typed: it may stand for any login, which it gets back once it is set
    // anew.
    const std::expected<void, QString> forgotten =
        credentials.forgetWhereUnused(held, storedRepositoryUrls(held, PlacesRead::EachAsWhole));
    if (!forgotten)
        qCWarning(settingsLog).noquote() << "Failed to remove the login of a repository URL that is no longer set:"
                                         << forgotten.error();
}

SettingsStore::Change SettingsStore::setStderrLogLevel(const QString& level, Storage storage)
{
    return setValue(settingKeys::stderrLogLevel, QVariant(level), storage);
}

QVariant SettingsStore::overrideValue(const QString& key) const
{
    return overrides.value(key);
}

QVariant SettingsStore::registryValue(const QString& key) const
{
    if (!registryTable)
        return {};
    const auto values = registryTable->values(key);
    if (!values) {
        // A damaged or locked registry must not stop the run: the other sources still count.
        qCWarning(settingsLog) << "Failed to read setting" << key << "from registry:" << values.error();
        return {};
    }
    if (values->isEmpty())
        return {};
    if (values->size() == 1)
        return values->first();
    return *values;
}

QVariant SettingsStore::fileValue(const QString& key) const
{
    return configFile && *configFile ? (*configFile)->value(key) : QVariant();
}

void SettingsStore::loadConfigFile()
{
    if (configPath.isEmpty()) {
        configFile = std::nullopt;
        return;
    }
    const std::expected<std::optional<ConfigFileContent>, QString> standing =
        readConfigFile(configPath, LinkAtPath::Followed);
    if (!standing)
        configFile = std::unexpected(standing.error());
    else if (!*standing)
        configFile = std::nullopt;
    else
        configFile = std::optional<ConfigFileReading>(std::in_place, (*standing)->bytes);
}

QVariant SettingsStore::defaultValue(const QString& key)
{
    if (key == settingKeys::loggingRules)
        return QStringList{QStringLiteral("*.debug=false")};
    if (key == settingKeys::stderrLogLevel)
        return QStringLiteral("warning");
    if (key == settingKeys::dumpJsonInputOutput)
        return false;
    return {};
}

std::expected<void, QString> SettingsStore::writeFileValue(const CredentialsLock& held, const QString& key,
                                                          const QVariant& value)
{
    if (!held)
        return std::unexpected(QStringLiteral("the configuration file cannot be changed now: ") + held.error());
    if (const std::expected<void, QString> changed = changeConfigFile(*held, configPath, key, value); !changed)
        return changed;
    loadConfigFile();
    return {};
}

std::expected<void, QString> SettingsStore::writeRegistryValue(const QString& key, const QVariant& value)
{
    QStringList rows;
    if (value.canConvert<QStringList>())
        rows = value.toStringList();
    else if (value.canConvert<QString>())
        rows = QStringList{value.toString()};
    return registryTable->replaceValues(key, rows);
}

} // namespace zentor
