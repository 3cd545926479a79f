/*
 * Keeps the looked-up system root under a mutex, so callers share one lookup until resetSystemRoot
 * clears it.
 */
#include "platform/system_root.h"

#include "platform/data_location.h"

#include <QDir>
#include <mutex>
#include <optional>

namespace zentor::platform {

namespace {

std::mutex rootMutex;
std::optional<QString> keptRoot; // guarded by rootMutex

QString lookUpSystemRoot()
{
    // An empty variable counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("ZENTOR_SYSTEM_ROOT");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const QString dataDirectory = applicationDataLocation();
    // Without a data location the root is the empty string, and that empty answer is kept until
    // reset.
    if (dataDirectory.isEmpty())
        return {};
    return QDir(dataDirectory).absoluteFilePath(QStringLiteral("system"));
}

} // namespace

QString systemRoot()
{
    const std::lock_guard lock(rootMutex);
    if (!keptRoot)
        keptRoot = lookUpSystemRoot();
    return *keptRoot;
}

void resetSystemRoot()
{
    const std::lock_guard lock(rootMutex);
    keptRoot.reset();
}

} // namespace zentor::platform
