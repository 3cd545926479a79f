/*
 * Publishes the registry's readable copy. On failure it runs the full-disk report and logs the
 * failure at info level when that report handled it, and as a warning otherwise.
 */
#include "op/readable_copy_report.h"

#include "op/full_disk_report.h"
#include "registry/package_registry.h"

#include <QLoggingCategory>

namespace zentor::op {

namespace {

// With QtInfoMsg as the threshold, debug messages of this category are off by default and info
// messages are on.
Q_LOGGING_CATEGORY(lcReadableCopy, "zentor.readablecopy", QtInfoMsg)

} // namespace

void publishReadableCopy(const registry::PackageRegistry& registry, io::InputOutput& io, const QString& installDir)
{
    const std::optional<QString> failure = registry.publishReadableCopy();
    if (!failure)
        return;
    const QString text = QStringLiteral("Could not make the registry's readable copy; other users read an older one");
    if (reportFailureOnFullDisk(io, text, installDir))
        qCInfo(lcReadableCopy).noquote() << text + QLatin1Char(':') << *failure;
    else
        qCWarning(lcReadableCopy).noquote() << text + QLatin1Char(':') << *failure;
}

} // namespace zentor::op
