#pragma once

#include "options/package_command_options.h"
#include "options/query_command_options.h"
#include "types/output_format.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <variant>

namespace zentor::options {

// The option record of the command; the empty alternative never comes out of
// a successful parse. The order of the alternatives is fixed: callers
// dispatch on it.
using CommandOptions = std::variant<std::monostate,
                                    ActionsOptions,
                                    InstallOptions,
                                    UninstallOptions,
                                    SettingsOptions,
                                    CalculateOptions,
                                    UpdateOptions,
                                    InitOptions,
                                    ResetRegistryOptions,
                                    DownloadOptions,
                                    SearchOptions,
                                    UpgradeOptions,
                                    CheckOptions,
                                    ShowOptions,
                                    HistoryOptions,
                                    SelfUpgradeOptions,
                                    ContinuePostponedOptions>;

// The whole command line after a successful parse.
struct ParsedOptions {
    OutputFormat format = OutputFormat::PlainText;
    // Absolute.
    QString tempDir;
    // Absolute and cleaned.
    QString installDir;
    // From the option "c": key to value, each value a QString.
    QMap<QString, QVariant> configOverrides;
    CommandOptions command;

    bool operator==(const ParsedOptions&) const = default;
};

} // namespace zentor::options
