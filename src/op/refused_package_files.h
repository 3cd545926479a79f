#pragma once

#include "resolve/calculation_result.h"
#include "types/names.h"

#include <QString>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// A plan is made from the repositories' lists, which say nothing of what a
// package file holds: a file that a run fetched and refused would be planned
// again without a word. The run keeps why it refused the file, so that a plan
// that takes the same version from the same place can tell it.

// Keeps the refusal of the package's file, fetched as planned; a failure to
// keep it is only logged.
void rememberRefusedFile(registry::PackageRegistry& registry, const PackageName& name,
                         const step::PlannedDownload& planned, const QString& reason);
// Forgets the refusals of the name: a package of that name is installed.
void forgetRefusedFiles(registry::PackageRegistry& registry, const PackageName& name);
// A warning for each package that the plan would fetch whose file, that
// version from that place, a run refused, with the reason.
void tellRefusedFiles(io::InputOutput& io, const registry::PackageRegistry& registry,
                      const step::CalculationResult& plan);

} // namespace zentor::op
