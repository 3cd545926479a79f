#include "op/full_disk_report.h"

#include "io/input_output.h"
#include "step/free_space.h"

namespace zentor::op {

bool reportFullDisk(io::InputOutput& io, const QString& installDir, const QString& tempDir)
{
    for (const QString& folder : {installDir, tempDir}) {
        if (folder.isEmpty())
            continue;
        if (const std::optional<QString> full = step::noSpaceLeft(folder)) {
            io.printWarning(*full + QLatin1Char('.'));
            return true;
        }
    }
    return false;
}

} // namespace zentor::op
