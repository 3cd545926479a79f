#pragma once

#include "act/action_spec.h"
#include "step/install_step.h"
#include "types/names.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <expected>
#include <optional>

namespace zentor::registry {
class PackageRegistry;
}

// The registry's memory of a postponed package operation: what the run had
// prepared and what it was about to remove, kept until a continued run takes
// it over. At most one postponed operation exists at a time.
namespace zentor::op {

// The part of a package operation's state that a postponed run keeps.
struct PostponedState {
    std::optional<act::ActionSpec> runOnlyActions{};
    std::optional<act::ActionSpec> skipActions{};
    bool skipAllActions = false;
    // Program, then arguments.
    QStringList restartUiCommand{};
    int progressMaximum = 0;
    int progress = 0;
    // In the order they were prepared.
    QVector<step::InstallStep::InstallRequest> preparedPackages{};
    QVector<PackageName> uninstallNames{};
};

// Whether any postponed operation is stored; a registry that cannot be read
// answers no.
bool hasPostponedOperation(const registry::PackageRegistry& registry);
// The same, with the error when the registry could not be read.
std::expected<bool, QString> isOperationPostponed(const registry::PackageRegistry& registry);

// Stores the state as one operation row with its child rows, each insert a
// statement of its own. Nothing on success; otherwise the message of the
// failed insert, and nothing stays stored.
std::optional<QString> savePostponedOperation(const registry::PackageRegistry& registry, const PostponedState& state);

// Takes over the single stored operation: each of its present columns
// replaces the state's value, its child rows are appended to the lists.
// Unless exactly one operation is stored, the state is left alone and the
// message tells how many there are, and when there is none, what to do.
std::optional<QString> loadPostponedOperation(const registry::PackageRegistry& registry, PostponedState& state);

// What keeps a continued run from installing its restored packages: the
// first one that is installed by now in a version no older than the one it
// was prepared in (a run since has upgraded it), told as a message. The run
// would take that version back. Nothing when every package may go on.
std::optional<QString> overtakenPostponedPackage(const registry::PackageRegistry& registry,
                                                 const QVector<step::InstallStep::InstallRequest>& prepared);

// Whether a continued run may remove a restored package's unpacked folder
// (and its package file) at its end: only a folder shaped as an unpack makes
// it, "<dir>/zentor-unpacked/<file>" beside its package file, both absolute
// and clean, and neither the installation directory nor above it. What a
// damaged or edited registry holds (an empty, relative or root path) is
// never removed.
bool isRemovableUnpackedDir(const QString& unpackedDir, const QString& packageFile, const QString& installDir);

// Whether the package file lies where a postponed run keeps what it
// prepared: in the folder of a run's temporary folder that it moves its
// packages to, or in the one it downloaded them into, where one could not
// move. A stored path that names any other place is none that a run made.
bool liesInAKeptPackagesFolder(const QString& packageFile);

// Removes every stored operation with its child rows.
void deletePostponedOperation(const registry::PackageRegistry& registry);

} // namespace zentor::op
