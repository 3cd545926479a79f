#include "winsim/data_location.h"

#include "winsim/elevation.h"

#include <QStandardPaths>

namespace zentor::winsim {

QString applicationDataLocation()
{
    QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    // The user's own location comes first; an elevated run keeps its files machine-wide.
    if (isElevated() && !locations.isEmpty())
        locations.removeFirst();
    return locations.value(0);
}

} // namespace zentor::winsim
