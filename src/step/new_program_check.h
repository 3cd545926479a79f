#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zentor::registry {
class PackageRegistry;
}

// A self-upgrade's new program is started with --version before it may take
// over (util::whyProgramCannotTakeOver), under a guard that ends whatever
// the program started however the check ends. While it runs, the registry
// holds the guard, and the guard holds a lock in the installation directory
// that only the installation's owner can take: a run killed meanwhile
// leaves it to the next run, which ends what is left before it undoes the
// new version's install and so removes the folder the program runs from.
namespace zentor::step {

// Why the new program at the path cannot take over, or nothing; the guard
// is written down while it runs, and forgotten once it has ended.
std::optional<QString> whyNewProgramCannotTakeOver(registry::PackageRegistry& registry, const QString& installDir,
                                                   const QString& program);

// Ends what the check of a killed run left running, once the kernel has
// shown it to be that run's (platform::endGuardedProgram), and forgets it.
// What may be left and is not proven to be the check's is left alone: the
// user is told (`tell`) which process group it is and how to look at it.
// Why the check's guard still runs, for the user, or nothing. For a run
// that holds the installation lock, before it undoes what runs cut short left.
std::optional<QString> endLeftProgramCheck(registry::PackageRegistry& registry, const QString& installDir,
                                           const std::function<void(const QString&)>& tell);

} // namespace zentor::step
