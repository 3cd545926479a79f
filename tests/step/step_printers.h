/*
 * Gives GoogleTest readable output for these enums and for PackageName, so that failure messages
 * show enum key names instead of bare numbers.
 */
#pragma once

#include "step/download_step.h"
#include "step/validate_step.h"

#include "qt_printers.h"

#include <QMetaEnum>

#include <ostream>

namespace zentor::step {

// Failure output names the values as the log lines do.
template <typename Enum>
void printKey(Enum value, std::ostream* out)
{
    // QMetaEnum::fromType needs the enum registered with Q_ENUM. A value with no key prints as
    // "?".
    const char* key = QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value));
    *out << (key ? key : "?");
}

inline void PrintTo(DownloadStep::Error code, std::ostream* out)
{
    printKey(code, out);
}

inline void PrintTo(ValidateStep::Result result, std::ostream* out)
{
    printKey(result, out);
}

} // namespace zentor::step

namespace zentor {

// The cast selects the QString printer from qt_printers.h.
inline void PrintTo(const PackageName& name, std::ostream* out)
{
    ::PrintTo(static_cast<const QString&>(name), out);
}

} // namespace zentor
