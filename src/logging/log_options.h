#pragma once

#include <QString>

// How the file logger names, rolls and prunes its files, and which messages it
// also copies to standard error.
struct LogOptions {
    enum class LogLevel { Debug = 0, Info = 1, Warning = 2 };

    LogOptions();

    // Empty: no log file at all, standard error only.
    QString directory;
    QString subdirectory = QStringLiteral("logs");
    QString fileNamePrefix;
    bool singleFile = false;
    // %1 the prefix, %2 the time stamp ("*" when listing), %3 the collision suffix.
    QString fileNamePattern = QStringLiteral("%1%2%3.log");
    QString timestampFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
    // Without a prefix only names matching this count as log files.
    QString fileNameRegex = QStringLiteral(R"((^(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})(_\d+)?.log$))");
    int maxFiles = 5;
    int maxFilesSingle = 2;
    int maxLinesPerFile = 1000;
    qint64 maxFileSize = 104857600;
    LogLevel stderrLevel = LogLevel::Debug;
};
