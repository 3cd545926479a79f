#pragma once

#include <QString>

// The names under which settings are stored in every source.
namespace zentor::settingKeys {

inline const QString dumpJsonInputOutput = QStringLiteral("DumpJsonInputOutput");
inline const QString loggingRules = QStringLiteral("LoggingRules");
inline const QString repositoryUrl = QStringLiteral("RepositoryUrl");
inline const QString stderrLogLevel = QStringLiteral("StderrLogLevel");

} // namespace zentor::settingKeys
