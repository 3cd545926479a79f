#pragma once

#include <QString>
#include <expected>

namespace zentor::winsim {

// The application data directory as it lies on disk: the user's own one, or
// for an elevated process the machine-wide one. Formed from the organisation
// and application names of the application object; not created here. Empty
// when the platform names no machine-wide location. No value, with the
// reason, when a user other than root and the one this process runs as could
// change where it or its folder "logs" leads (a run of root that took another
// user's folder from XDG_DATA_DIRS, say): nothing may then be read from it or
// written there.
std::expected<QString, QString> applicationDataLocation();

// The location for a run to read and write in: applicationDataLocation's,
// made when missing and judged again once made. It passes only when it still
// leads to the folder made or found then, which nobody else can swap from
// then on: a name that someone else took first, or took away and put back,
// in a sticky folder refuses it, in that function's words. Empty, besides,
// when it could not be made: nothing stands there to read.
std::expected<QString, QString> usableApplicationDataLocation();

// Makes the folder "logs" of a location that applicationDataLocation gave,
// with the location itself when missing; the reason when they cannot be
// made, or may not be used once made (see platform::makeFolderChangeableOnlyBy).
std::expected<void, QString> makeLogFolder(const QString& location);

} // namespace zentor::winsim
