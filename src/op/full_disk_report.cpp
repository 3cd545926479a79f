/*
 * Reports a full disk as the cause of a failure, using step::noSpaceLeft for the text about a
 * folder whose disk has no room. The shared flag fullDiskTold links the functions:
 * reportFailureOnFullDisk sets it so that reportFullDisk stays quiet afterwards. withFullDiskCause
 * only builds text and tells nothing.
 */
#include "op/full_disk_report.h"

#include "io/input_output.h"
#include "step/free_space.h"

#include <utility>

namespace zentor::op {

namespace {

// Only the main thread tells the user anything.
bool fullDiskTold = false;

} // namespace

bool reportFullDisk(io::InputOutput& io, const QString& installDir, const QString& tempDir)
{
    for (const QString& folder : {installDir, tempDir}) {
        if (folder.isEmpty())
            continue;
        if (const std::optional<QString> full = step::noSpaceLeft(folder)) {
            // std::exchange sets the flag and returns its old value, so only the first full disk
            // found prints a warning. Later calls still return true.
            if (!std::exchange(fullDiskTold, true))
                io.printWarning(*full + QLatin1Char('.'));
            return true;
        }
    }
    return false;
}

bool reportFailureOnFullDisk(io::InputOutput& io, const QString& failure, const QString& folder)
{
    const std::optional<QString> full = step::noSpaceLeft(folder);
    if (!full)
        return false;
    io.printWarning(failure + QStringLiteral(": ") + *full + QLatin1Char('.'));
    fullDiskTold = true;
    return true;
}

QString withFullDiskCause(const QString& failure, const QString& folder)
{
    const std::optional<QString> full = step::noSpaceLeft(folder);
    return full ? failure + QLatin1Char(' ') + *full + QLatin1Char('.') : failure;
}

} // namespace zentor::op
