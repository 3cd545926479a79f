#include "op/settings_operation.h"

#include "op/full_disk_report.h"
#include "op/installation_lock.h"
#include "op/registry_absence.h"
#include "settings/setting_keys.h"
#include "util/log_level.h"
#include "util/repository_url_check.h"
#include "util/url_credentials.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <utility>

namespace zentor::op {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "zentor.settings", QtInfoMsg)

const QSet<QString> booleanTexts{QStringLiteral("true"), QStringLiteral("false")};

// A URL typed in the key's place is shown without its login.
QString unrecognizedKey(const QString& key)
{
    return QStringLiteral("The key '%1' is not recognized.").arg(util::urlTextWithoutLogin(key));
}

// A repository URL as get-config lists it: the URL that a run requests, in
// its own text, its login hidden; a text that is no URL as typed (a hand's,
// an older version's) as it stands, with what could be a login hidden, never
// as a URL reader would repair it.
QString listedRepositoryUrl(const QString& text)
{
    const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(text);
    if (!url)
        return util::refusedUrlText(text);
    QUrl listed = *url;
    if (!listed.userInfo().isEmpty())
        listed.setUserInfo(QStringLiteral("***"));
    return listed.toString(QUrl::FullyEncoded);
}

} // namespace

SettingsOperation::SettingsOperation(std::shared_ptr<io::InputOutput> io, QString installDir)
    : io(std::move(io)), installDir(std::move(installDir))
{
}

void SettingsOperation::setStore(SettingsStore* store)
{
    this->store = store;
}

void SettingsOperation::setRegistry(const registry::PackageRegistry* registry)
{
    this->registry = registry;
}

void SettingsOperation::setKey(const QString& key)
{
    this->key = key;
}

void SettingsOperation::setValues(std::optional<QStringList> values)
{
    this->values = std::move(values);
}

void SettingsOperation::setScope(int scope)
{
    this->scope = scope;
}

void SettingsOperation::exec()
{
    // The state of the configuration file was told as the run began
    // (reportConfigFileState).
    // What the registry's settings are is not known where it could not be
    // read: the defaults would be shown as its values.
    if (!values && !registry && registryMayStand(installDir)) {
        io->printWarning(QStringLiteral("Registry is not available."));
        reportRegistryAbsence(*io, installDir);
        emit finished(false);
        return;
    }
    bool result = false;
    // Without a registry the values shown are the file's and the defaults,
    // which is what a folder without one has: a folder that is not there
    // has nothing, and a mistyped one would seem to.
    if (!values && !store->hasRegistry()) {
        if (const std::optional<QString> noFolder = installationFolderAbsence(installDir)) {
            io->printWarning(*noFolder);
            emit finished(false);
            return;
        }
    }
    if (key.isNull())
        result = printAll();
    else if (values)
        result = setValue();
    else
        result = printValue(key);
    emit finished(result);
}

bool SettingsOperation::printAll()
{
    for (const QString& each : {settingKeys::loggingRules, settingKeys::repositoryUrl, settingKeys::stderrLogLevel, settingKeys::dumpJsonInputOutput})
        printValue(each);
    return true;
}

bool SettingsOperation::printValue(const QString& key)
{
    // A value given with -c for this run is shown as a logged argument is,
    // without a login that a URL typed there would carry.
    if (key == settingKeys::loggingRules) {
        io->printCommentPairStringList(key, util::withoutUrlLogins(store->loggingRules()).toVector());
    } else if (key == settingKeys::repositoryUrl) {
        QVector<QString> urls;
        for (const QString& text : store->value(key).value.toStringList())
            urls << listedRepositoryUrl(text);
        io->printCommentPairStringList(key, urls);
    } else if (key == settingKeys::stderrLogLevel) {
        io->printCommentPair(key, util::urlTextWithoutLogin(store->stderrLogLevel()));
    } else if (key == settingKeys::dumpJsonInputOutput) {
        io->printCommentPair(key, store->dumpJsonInputOutput() ? QStringLiteral("true") : QStringLiteral("false"));
    } else {
        io->printWarning(unrecognizedKey(key));
        return false;
    }
    return true;
}

bool SettingsOperation::setValue()
{
    SettingsStore::Storage storage{};
    if (scope == 1)
        storage = SettingsStore::Storage::ConfigFile;
    else if (scope == 0)
        storage = SettingsStore::Storage::Registry;
    else
        return false;
    // The registry changes only while no other run changes the installation.
    std::shared_ptr<InstallationLock> installationLock;
    if (storage == SettingsStore::Storage::Registry && store->hasRegistry()) {
        std::expected<std::shared_ptr<InstallationLock>, QString> lock = InstallationLock::acquire(installDir, registry);
        if (!lock) {
            io->printWarning(lock.error());
            return false;
        }
        installationLock = std::move(*lock);
    }

    if (key == settingKeys::loggingRules)
        return stored(store->setLoggingRules(*values, storage), storage);
    if (key == settingKeys::repositoryUrl) {
        const std::optional<QVector<QUrl>> urls = readUrls(*values);
        return urls && stored(store->setRepositoryUrls(*urls, storage), storage);
    }
    if (key == settingKeys::stderrLogLevel)
        return !values->isEmpty() && util::parseLogLevel(values->first())
               && stored(store->setStderrLogLevel(values->first(), storage), storage);
    if (key == settingKeys::dumpJsonInputOutput)
        return validateBoolValue(*values, booleanTexts)
               && stored(store->setDumpJsonInputOutput(values->first() == QLatin1String("true"), storage), storage);
    io->printWarning(unrecognizedKey(key));
    return false;
}

bool SettingsOperation::stored(const SettingsStore::Change& change, SettingsStore::Storage storage)
{
    if (change)
        return true;
    qCInfo(lcSettings).noquote() << change.error();
    io->printWarning(change.error());
    const QString configFile = store->configFilePath();
    if (storage == SettingsStore::Storage::Registry) {
        if (!store->hasRegistry())
            reportRegistryAbsence(*io, installDir);
        reportFullDisk(*io, installDir);
    } else if (!configFile.isEmpty()) {
        reportFullDisk(*io, QFileInfo(configFile).absolutePath());
    }
    return false;
}

std::optional<QVector<QUrl>> SettingsOperation::readUrls(const QStringList& texts)
{
    QVector<QUrl> urls;
    for (const QString& text : texts) {
        const std::expected<QUrl, util::UrlFault> url = util::readPlainUrl(text);
        if (url) {
            urls.append(*url);
            continue;
        }
        // Stored, a login in the address would go wherever the URL goes: the
        // registry's copy and the configuration file, which every user reads;
        // a repaired URL would go to another server.
        qCCritical(lcSettings) << "URL" << util::refusedUrlText(text) << "is not valid";
        io->printWarning(util::repositoryUrlRefusal(
            text, url.error(),
            QStringLiteral("nothing was stored. It is a value given to set-config %1: %2.")
                .arg(key, util::repositoryUrlMend())));
        return std::nullopt;
    }
    return urls;
}

bool SettingsOperation::validateBoolValue(const QStringList& values, const QSet<QString>& allowed)
{
    if (values.size() != 1) {
        qCCritical(lcSettings) << "Too many arguments for the value";
        return false;
    }
    if (!allowed.contains(values.first())) {
        qCCritical(lcSettings) << "Invalid argument value:" << util::urlTextWithoutLogin(values.first())
                               << "Should be one of:" << allowed.values();
        return false;
    }
    return true;
}

} // namespace zentor::op
