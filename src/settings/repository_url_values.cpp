/*
 * Builds the text that tells the user where the RepositoryUrl value came from and how to change
 * it. The override (-c) and registry cases return at once. The config file and default cases share
 * the config-file wording. A configFileKept reason switches that wording from set-config --global
 * commands to mending the file by hand, and the reason is appended.
 */
#include "settings/repository_url_values.h"

#include "settings/setting_keys.h"

namespace zentor {

QString repositoryUrlValueMend(SettingsStore::Source source, const QString& configFilePath, const QString& howToWrite,
                               const std::optional<QString>& configFileKept)
{
    const QString& key = settingKeys::repositoryUrl;
    switch (source) {
    case SettingsStore::Source::Override:
        return QStringLiteral("It is the value of %1 given with -c: %2.").arg(key, howToWrite);
    case SettingsStore::Source::Registry:
        return QStringLiteral("It is the value of %1 in the registry of the installation: %2; set it anew with "
                              "\"set-config %1 <URL>\", or remove it with \"set-config %1 --unset\".")
            .arg(key, howToWrite);
    case SettingsStore::Source::ConfigFile:
    // A default value gets the config-file wording too.
    case SettingsStore::Source::Default:
        break;
    }
    // set-config --global would leave this file as it stands, so the text points to editing it by
    // hand.
    if (configFileKept)
        return QStringLiteral("It is the value of %1 in the configuration file \"%2\": %3; mend it in the file, "
                              "which set-config --global does not change %4.")
            .arg(key, configFilePath, howToWrite, *configFileKept);
    return QStringLiteral("It is the value of %1 in the configuration file \"%2\": %3; set it anew with "
                          "\"set-config --global %1 <URL>\", or remove it with \"set-config --global %1 --unset\".")
        .arg(key, configFilePath, howToWrite);
}

} // namespace zentor
