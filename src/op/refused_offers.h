#pragma once

#include "types/names.h"

#include <QVector>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// A name is unknown to a calculation when nothing that install could take
// is offered: each offer of it whose version the package check refuses is
// told, with why, as a warning.
void tellRefusedOffers(io::InputOutput& io, const registry::PackageRegistry& registry,
                       const QVector<PackageName>& unknown);

} // namespace zentor::op
