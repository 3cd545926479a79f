#pragma once

#include <QStringView>
#include <QVersionNumber>

namespace zentor::resolve {

// The numbers that a version text starts with, read as
// QVersionNumber::fromString reads them, and where the rest (the suffix)
// begins: "1.2.3-beta" is 1.2.3 with its suffix at 5, "01.0" is 1.0 with an
// empty suffix at 4, "1..2" is 1 with the suffix "..2" at 1.
//
// Qt 5 declares fromString's overload with a suffix index a pure function
// although it writes the index through its pointer, so an optimising
// compiler may keep the value the index held before the call. The index is
// therefore found here and never read back from that call.
struct LeadingVersionNumbers {
    QVersionNumber number;
    qsizetype suffixIndex = 0;
};
LeadingVersionNumbers leadingVersionNumbers(QStringView version);

} // namespace zentor::resolve
