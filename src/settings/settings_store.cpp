#include "settings/settings_store.h"

#include "platform/stop_point.h"
#include "settings/config_file_change.h"
#include "settings/config_file_readings.h"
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
// other users read where it is stored.
QString hiddenWhereRefused(const QString& stored)
{
    return util::readPlainUrl(stored) ? stored : util::urlTextWithoutLoginShape(stored);
}

// A login to move to the credentials file, or to hide where it is stored.
bool holdsLogin(const QStringList& urls)
{
    return std::any_of(urls.cbegin(), urls.cend(), [](const QString& text) {
        const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(text);
        return url ? !url->userInfo().isEmpty() : hiddenWhereRefused(text) != text;
    });
}

// The refusal of a hand-written value that the configuration file reads as
// other text than was written, with how to write it so that it reads whole.
QString misreadingRefusal(const MisreadValue& misread, const QString& configFilePath, const QString& outcome)
{
    QString how;
    QString mend;
    switch (misread.misreading) {
    case ValueMisreading::CutByComment:
        how = QStringLiteral("is cut short at a \";\", which the configuration file takes for the start of a comment");
        mend = QStringLiteral("put the value in double quotes, or write \";\" as \"%3B\"");
        break;
    case ValueMisreading::EscapeDropsText:
        how = QStringLiteral("holds a \"\\\" that the configuration file takes for the start of an escape and drops "
                             "with what follows it");
        mend = QStringLiteral("write \"\\\" as \"%5C\"");
        break;
    case ValueMisreading::DropsByteOrderMark:
        how = QStringLiteral("holds a byte order mark (U+FEFF), which the configuration file drops");
        mend = QStringLiteral("remove it");
        break;
    }
    return QStringLiteral("The repository URL \"%1\" %2; %3%4")
        .arg(util::refusedUrlText(misread.written), how, outcome,
             repositoryUrlValueMend(SettingsStore::Source::ConfigFile, configFilePath, mend));
}

} // namespace

SettingsStore::SettingsStore()
    // Settings that another user could have written are no settings of ours.
    : SettingsStore(configFileIn(util::usableApplicationDataDirectory().value_or(QString())))
{
}

SettingsStore::SettingsStore(const QString& configFilePath)
    : configFile(configFilePath.isEmpty() ? nullptr
                                          : std::make_unique<QSettings>(configFilePath, QSettings::IniFormat)),
      credentials(configFilePath.isEmpty()
                      ? QString()
                      : QFileInfo(configFilePath).absoluteDir().filePath(RepositoryCredentials::fileName))
{
    // A hand-edited file is UTF-8, as every text file here is; without a
    // codec Qt reads its bytes as Latin-1. What older versions wrote reads
    // the same: they escaped every character outside ASCII ("\xff20").
    if (configFile)
        configFile->setIniCodec("UTF-8");
}

QString SettingsStore::configFileIn(const QString& directory)
{
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/zentor.config");
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::setRegistryTable(std::unique_ptr<SettingsTable> table)
{
    registryTable = std::move(table);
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
    if (storage == Storage::ConfigFile && configFile)
        return setValue(lockForChange(), key, value, storage);
    return setValue(std::unexpected(QString()), key, value, storage);
}

SettingsStore::Change SettingsStore::setValue(const CredentialsLock& held, const QString& key, const QVariant& value,
                                              Storage storage)
{
    const QString failed = QStringLiteral("Failed to save setting \"%1\" to the ").arg(key);
    // The cause in the storage's words, where it gave them.
    const auto because = [](const QString& cause) {
        return cause.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (%1).").arg(cause);
    };
    switch (storage) {
    case Storage::ConfigFile: {
        if (!configFile)
            return std::unexpected(failed + QStringLiteral("configuration file: the application data folder is not used."));
        const std::expected<void, QString> written = writeFileValue(held, key, value);
        if (written)
            return {};
        return std::unexpected(failed + QStringLiteral("configuration file \"%1\"").arg(configFile->fileName()) +
                               because(written.error()));
    }
    case Storage::Registry: {
        if (!registryTable)
            return std::unexpected(QStringLiteral("Registry is not available."));
        // A registry that another process holds locked is the usual cause.
        const std::expected<void, QString> written = writeRegistryValue(key, value);
        if (written)
            return {};
        return std::unexpected(failed + QStringLiteral("registry") + because(written.error()));
    }
    }
    return std::unexpected(QStringLiteral("Cannot save to selected storage."));
}

QSettings::Status SettingsStore::configFileStatus() const
{
    if (!configFile)
        return QSettings::NoError;
    return configFile->status();
}

QString SettingsStore::configFilePath() const
{
    return configFile ? configFile->fileName() : QString();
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
    return readableUrls(value(settingKeys::repositoryUrl).value.toStringList());
}

std::expected<QVector<QUrl>, QString> SettingsStore::requestedRepositoryUrls() const
{
    const Value counting = value(settingKeys::repositoryUrl);
    const QString outcome = QStringLiteral("nothing was done. ");
    if (counting.source == Source::ConfigFile) {
        if (const std::optional<MisreadValue> misread = misreadValue(configFilePath(), settingKeys::repositoryUrl))
            return std::unexpected(misreadingRefusal(*misread, configFilePath(), outcome));
    }
    QVector<QUrl> urls;
    for (const QString& text : counting.value.toStringList()) {
        const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(text);
        if (!url)
            return std::unexpected(util::repositoryUrlRefusal(
                text, url.error(),
                outcome + repositoryUrlValueMend(counting.source, configFilePath(), util::repositoryUrlMend())));
        urls.append(*url);
    }
    return urls;
}

RepositoryLogins SettingsStore::loginsForThisRun() const
{
    return RepositoryLogins(readableUrls(overrideValue(settingKeys::repositoryUrl).toStringList()));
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
    // Held from the logins stored to the unused ones forgotten: a run that
    // set URLs in between would see its new login forgotten by this one,
    // which judges by the URLs it read before.
    const CredentialsLock held = lockForChange();
    QStringList stored;
    for (const QUrl& url : urls) {
        // The login serves the folder, as the URL is stored.
        const std::expected<QUrl, QString> withoutLogin = withLoginStored(held, asFolder(url));
        if (!withoutLogin)
            return std::unexpected(withoutLogin.error());
        stored.append(withoutLogin->toString(QUrl::FullyEncoded));
    }
    if (Change set = setValue(held, settingKeys::repositoryUrl, QVariant(stored), storage); !set)
        return set;
    forgetUnusedLogins(held);
    return {};
}

void SettingsStore::moveRepositoryLoginsToCredentials()
{
    // Without the lock, the file's URLs as the run found them at its start;
    // under it, as they stand.
    const auto urlsIn = [this](Storage storage, const RepositoryCredentials::Lock* held) {
        if (storage == Storage::Registry)
            return registryValue(settingKeys::repositoryUrl).toStringList();
        // A hand-written value that the file's reader takes for other text
        // stays as written: written back from that reading it would be
        // another URL ("127.0.0.1\@evil" read as "127.0.0.1evil"), and the
        // run refuses it before any request.
        if (misreadValue(configFilePath(), settingKeys::repositoryUrl))
            return QStringList();
        if (!held)
            return fileValue(settingKeys::repositoryUrl).toStringList();
        return storedValues(*held, settingKeys::repositoryUrl, storage).value_or(QStringList());
    };
    const Storage storages[] = {Storage::ConfigFile, Storage::Registry};
    // The look without the lock spares the common run, which has no login to
    // move, the lock; under it the URLs are read again, as a run that set
    // others since would see them overwritten by the ones read before.
    if (std::none_of(std::cbegin(storages), std::cend(storages),
                     [&urlsIn](Storage storage) { return holdsLogin(urlsIn(storage, nullptr)); }))
        return;
    platform::stopPoint("stored-logins-found");
    const CredentialsLock held = lockForChange();
    for (const Storage storage : storages) {
        const QStringList urls = urlsIn(storage, held ? &*held : nullptr);
        if (!holdsLogin(urls))
            continue;
        // Nobody asked for this change: the log alone tells that it failed.
        const std::expected<QStringList, QString> withoutLogins = withLoginsStored(held, urls);
        if (!withoutLogins) {
            qCWarning(settingsLog).noquote() << withoutLogins.error();
            continue;
        }
        if (const Change set = setValue(held, settingKeys::repositoryUrl, QVariant(*withoutLogins), storage); !set)
            qCWarning(settingsLog).noquote() << set.error();
    }
}

std::expected<QUrl, QString> SettingsStore::withLoginStored(const CredentialsLock& held, const QUrl& url) const
{
    if (url.userInfo().isEmpty())
        return url;
    const QUrl repository = url.adjusted(QUrl::RemoveUserInfo);
    // A password without a user name logs nobody in; it is dropped.
    if (const std::optional<util::Login> login = util::loginOf(url)) {
        const std::expected<void, QString> stored =
            held ? credentials.store(*held, repository, *login) : std::unexpected(held.error());
        if (!stored)
            return std::unexpected(QStringLiteral("Failed to store the login of %1: %2")
                                       .arg(util::urlForLog(repository), stored.error()));
    }
    return repository;
}

std::expected<QStringList, QString> SettingsStore::withLoginsStored(const CredentialsLock& held,
                                                                   const QStringList& texts) const
{
    QStringList withoutLogins;
    for (const QString& text : texts) {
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
            withoutLogins.append(hidden);
            continue;
        }
        if (url->userInfo().isEmpty()) {
            withoutLogins.append(text);
            continue;
        }
        const std::expected<QUrl, QString> withoutLogin = withLoginStored(held, *url);
        if (!withoutLogin)
            return std::unexpected(withoutLogin.error());
        withoutLogins.append(withoutLogin->toString(QUrl::FullyEncoded));
    }
    return withoutLogins;
}

std::optional<QStringList> SettingsStore::storedValues(const RepositoryCredentials::Lock& held, const QString& key,
                                                       Storage storage) const
{
    switch (storage) {
    case Storage::ConfigFile: {
        if (!configFile)
            return QStringList();
        const std::expected<QVariant, QSettings::Status> value = configFileValue(held, configFile->fileName(), key);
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
    if (held && configFile)
        removeUnfinishedConfigChanges(*held, configFile->fileName());
    return held;
}

void SettingsStore::forgetUnusedLogins(const CredentialsLock& held) const
{
    // Without a file there is no login to forget.
    if (credentials.filePath().isEmpty())
        return;
    if (!held) {
        qCWarning(settingsLog).noquote() << "Failed to remove the login of a repository URL that is no longer set:"
                                         << held.error();
        return;
    }
    // As they are now, under the lock: another run may have changed the
    // file since this one read it.
    const std::optional<QStringList> inFile = storedValues(*held, settingKeys::repositoryUrl, Storage::ConfigFile);
    const std::optional<QStringList> inRegistry = storedValues(*held, settingKeys::repositoryUrl, Storage::Registry);
    // A login that a stored URL may still use is kept when that storage
    // cannot be read.
    if (!inFile || !inRegistry)
        return;
    // A stored text that is no URL as typed may stand for any login, which
    // it gets back once it is set anew: none is forgotten while one is kept.
    const QStringList stored = *inFile + *inRegistry;
    const QVector<QUrl> used = readableUrls(stored);
    if (used.size() != stored.size())
        return;
    const std::expected<void, QString> forgotten = credentials.forgetLoginsNotUsedBy(*held, used);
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
    return configFile ? configFile->value(key, QVariant()) : QVariant();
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
    // Qt's settings write every value back as they read it: a hand-written
    // repository URL that they read as other text would be stored as that
    // other URL, which a run then requests. Only setting it anew replaces it.
    if (key != settingKeys::repositoryUrl) {
        if (const std::optional<MisreadValue> misread = misreadValue(configFile->fileName(), settingKeys::repositoryUrl)) {
            QString refusal = misreadingRefusal(*misread, configFile->fileName(), QStringLiteral("nothing was stored. "));
            // The caller puts the cause in parentheses and ends the sentence.
            if (refusal.endsWith(QLatin1Char('.')))
                refusal.chop(1);
            return std::unexpected(refusal);
        }
    }
    // Written apart from the settings object, which then reads the new file.
    if (const std::expected<void, QSettings::Status> changed = changeConfigFile(*held, configFile->fileName(), key, value);
        !changed) {
        if (changed.error() == QSettings::FormatError)
            return std::unexpected(QStringLiteral("it cannot be read cleanly, and is not written over"));
        return std::unexpected(QString());
    }
    configFile->sync();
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
