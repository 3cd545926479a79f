/*
 * Prints a single warning for a configuration file that cannot be accessed or does not parse, made
 * of a fixed sentence followed by the store's description of the problem, and prints nothing when
 * the store reports no error.
 */
#include "op/config_file_report.h"

#include "io/input_output.h"
#include "settings/settings_store.h"

namespace zentor::op {

void reportConfigFileState(io::InputOutput& io, const SettingsStore& settings)
{
    // Read once, before the status is checked: where the store gives no description, the fixed
    // sentence is printed on its own.
    const std::optional<QString> problem = settings.configFileProblem();
    switch (settings.configFileStatus()) {
    case SettingsStore::ConfigFileStatus::AccessError:
        io.printWarning(QStringLiteral("Failed to access configuration file. ") + problem.value_or(QString()));
        break;
    case SettingsStore::ConfigFileStatus::FormatError:
        io.printWarning(QStringLiteral("Error reading configuration file. ") + problem.value_or(QString()));
        break;
    case SettingsStore::ConfigFileStatus::NoError:
        break;
    }
}

} // namespace zentor::op
