/*
 * Prints, as a warning, each reason that resolve::refusedOffersOf returns for the unknown names,
 * in the order it returns them.
 */
#include "op/refused_offers.h"

#include "io/input_output.h"
#include "resolve/install_records.h"

namespace zentor::op {

void tellRefusedOffers(io::InputOutput& io, const registry::PackageRegistry& registry,
                       const QVector<PackageName>& unknown)
{
    for (const QString& reason : resolve::refusedOffersOf(registry, unknown))
        io.printWarning(reason);
}

} // namespace zentor::op
