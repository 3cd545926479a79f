#pragma once

#include "types/package_enums.h"

#include <QString>
#include <QStringList>

namespace zentor::op {

// The name lists through which the install step records why each package was
// installed: pushed names as pushed by a repository, requested names as the
// user's choice, any other as a dependency.
struct InstallReasonNames {
    QStringList requested;
    QStringList pushed;

    // A package that replaces an installed version keeps that version's
    // reason: what came through a push stays removable when the push is
    // withdrawn, and what the user chose stays the user's. A dependency
    // keeps whatever the lists say already.
    void keepReplacedReason(const QString& name, types::InstallEventSource replaced);
};

} // namespace zentor::op
