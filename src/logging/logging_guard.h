#pragma once

#include "logging/log_options.h"
#include "logging/user_space_logger.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <map>
#include <memory>
#include <vector>

// While it lives, every Qt message of the process goes to the log file, and
// from the standard-error level up also to the handler that was installed
// before it (without a directory in the options, only to that handler), once
// for each text: a message said again is not passed on again, but a fatal
// one.
// Create it on the main thread before other threads log, destroy it after
// they have stopped.
class LoggingGuard {
public:
    explicit LoggingGuard(const LogOptions& options);
    ~LoggingGuard();

    LoggingGuard(const LoggingGuard&) = delete;
    LoggingGuard& operator=(const LoggingGuard&) = delete;

    // One further file family per category, named after the category.
    void addCategoryLogs(const std::vector<const char*>& categories);

    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

private:
    using CategoryLogs = std::map<QByteArray, std::unique_ptr<UserSpaceLogger>>;

    const LogOptions options;
    std::unique_ptr<UserSpaceLogger> mainLog;
    CategoryLogs categoryLogs;
};
