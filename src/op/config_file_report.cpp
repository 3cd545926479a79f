#include "op/config_file_report.h"

#include "io/input_output.h"
#include "settings/settings_store.h"

namespace zentor::op {

void reportConfigFileState(io::InputOutput& io, const SettingsStore& settings)
{
    switch (settings.configFileStatus()) {
    case QSettings::AccessError:
        io.printWarning(QStringLiteral("Failed to access configuration file."));
        break;
    case QSettings::FormatError: {
        // Which line, and what to do, where that is known.
        const std::optional<QString> fault = settings.configFileFault();
        io.printWarning(QStringLiteral("Error reading configuration file.")
                        + (fault ? QLatin1Char(' ') + *fault : QString()));
        break;
    }
    case QSettings::NoError:
        break;
    }
}

} // namespace zentor::op
