#include "op/settings_operation.h"

#include "op/full_disk_report.h"
#include "op/unfinished_init.h"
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

} // namespace

SettingsOperation::SettingsOperation(std::shared_ptr<io::InputOutput> io, QString installDir)
    : io(std::move(io)), installDir(std::move(installDir))
{
}

void SettingsOperation::setStore(SettingsStore* store)
{
    this->store = store;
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
    switch (store->configFileStatus()) {
    case QSettings::AccessError:
        io->printWarning(QStringLiteral("Failed to access configuration file."));
        break;
    case QSettings::FormatError: {
        // Which line, and what to do, where that is known.
        const std::optional<QString> fault = store->configFileFault();
        io->printWarning(QStringLiteral("Error reading configuration file.")
                         + (fault ? QLatin1Char(' ') + *fault : QString()));
        break;
    }
    case QSettings::NoError:
        break;
    }

    bool result = false;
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
        // Each text as it is kept, never as a URL reader would repair it,
        // and without the login that -c gives for this run, or that an older
        // version or a hand kept in it.
        for (const QString& text : store->value(key).value.toStringList())
            urls << util::urlTextWithoutLogin(text);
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

    if (key == settingKeys::loggingRules)
        return stored(store->setLoggingRules(*values, storage), storage);
    if (key == settingKeys::repositoryUrl)
        return validateUrls(*values) && stored(store->setRepositoryUrls(*values, storage), storage);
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
        reportUnfinishedInitialisation(*io, installDir);
        reportFullDisk(*io, installDir);
    } else if (!configFile.isEmpty()) {
        reportFullDisk(*io, QFileInfo(configFile).absolutePath());
    }
    return false;
}

bool SettingsOperation::validateUrls(const QStringList& urls)
{
    for (const QString& url : urls) {
        const std::optional<util::RepositoryUrlFault> fault = util::repositoryUrlFault(url);
        if (!fault)
            continue;
        // Stored, a login in the address would go wherever the URL goes: the
        // registry's copy and the configuration file, which every user reads;
        // a repaired URL would go to another server.
        if (*fault == util::RepositoryUrlFault::NotAUrl)
            qCCritical(lcSettings) << "URL" << util::urlTextWithoutLogin(url) << "is not valid";
        else
            io->printWarning(util::repositoryUrlRefusal(url, *fault, QStringLiteral("nothing was stored.")));
        return false;
    }
    return true;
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
