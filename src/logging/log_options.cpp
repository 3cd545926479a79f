/*
 * Gives the options their default base folder: the application's writable local data location.
 */
#include "logging/log_options.h"

#include <QStandardPaths>

LogOptions::LogOptions()
    : directory(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
{
}
