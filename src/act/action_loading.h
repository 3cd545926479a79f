#pragma once

#include "registry/package_registry.h"
#include "types/action.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <expected>
#include <optional>
#include <vector>

// Reading a package's recorded actions back from the registry. Paths that
// the package wrote relative to its installation directory begin with the
// placeholder "InstallDirectory", which is replaced here; a row whose path
// does not, or whose path then leaves the installation directory, is refused
// with a critical line and left out. The two macOS kinds are never loaded.
// Runs on the registry's thread.
namespace zentor::util {

// One loaded action with the "action_id" of its row.
struct StoredAction {
    types::Action action;
    int actionId = 0;
};

// A select that could not run: the database's text. It is logged where it
// happens; the callers end their work as for a broken registry, since no
// action of the package may pass for "none".
struct ActionLoadError {
    QString message;
};

using LoadedActions = std::expected<std::vector<StoredAction>, ActionLoadError>;

// Every action of the package: the loaded kinds in the order of their
// descriptions' LoadOrder::listed (drivers, services, Start Menu shortcuts,
// desktop shortcuts, registry values, named events, special directories,
// programs, debug messages), each kind in the order it was recorded.
LoadedActions loadPackageActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                 int packageId);

// The actions of the one installed package of that name; no value when the
// name gives no installed package or more than one, or when its actions
// could not be read: the steps then give up rather than act on part of them.
std::optional<std::vector<StoredAction>> loadInstalledPackageActions(registry::PackageRegistry& registry,
                                                                     const QString& installDirectory,
                                                                     const QString& packageName);

// The same for each of the names, in their order, read by set: the actions
// of every installed package in a fixed number of selects. No value when one of the names
// gives no installed package or more than one, or when actions could not be
// read.
std::optional<std::vector<std::vector<StoredAction>>> loadInstalledPackagesActions(
    registry::PackageRegistry& registry, const QString& installDirectory, const QStringList& names);

// A stored registry value by its type text: "REG_DWORD" and "REG_QWORD" as
// unsigned decimal numbers (0 when the text is none), "REG_SZ" as text with
// the placeholder replaced and then every "/" turned into "\"; any other
// type gives the text unchanged.
types::WinRegistryAction::Value registryValueFromText(const QString& installDirectory, const QString& value,
                                                      const QString& type);

// The strings of a JSON array, the empty text for an element that is not
// one; an empty list for anything but an array.
QStringList stringListFromJson(const QString& text);
// The integers of a JSON array, 0 for an element that is no whole number
// within int; an empty list for anything but an array.
QVector<int> intVectorFromJson(const QString& text);

} // namespace zentor::util
