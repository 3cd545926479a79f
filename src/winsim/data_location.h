#pragma once

#include <QString>

namespace zentor::winsim {

// The application data directory: the user's own one, or for an elevated
// process the machine-wide one. Formed from the organisation and application
// names of the application object; not created here. Empty when the platform
// names no machine-wide location.
QString applicationDataLocation();

} // namespace zentor::winsim
