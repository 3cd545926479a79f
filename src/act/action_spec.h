#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace zentor::act {

// A set of (package, action kind) pairs: the value of the options
// "run-only-actions" and "skip-actions". Held as an optional value, absent
// meaning "no such filter"; a present one is never empty.
struct ActionSpec {
    // Kinds that match in every package.
    QSet<QString> actions;
    // Packages all of whose actions match.
    QSet<QString> packages;
    // Per package, kinds that match in that package only; order and repeats kept.
    QMap<QString, QVector<QString>> packageActions;

    bool operator==(const ActionSpec&) const = default;
};

// Whether the filter names the kind in the package; exact,
// case-sensitive comparisons.
bool actionSpecMatches(const ActionSpec& spec, const QString& package, const QString& kind);

} // namespace zentor::act

namespace zentor::util {

// Items "kind", "package:" and "package:kind", split at every ":" with empty
// parts dropped; absent when no item names anything.
std::optional<act::ActionSpec> parseActionSpec(const QStringList& items);

// The kinds, then "package:" items, then "package:kind" items by package
// name, joined with ","; parsing it split at "," gives the same filter.
QString actionSpecToString(const act::ActionSpec& spec);

} // namespace zentor::util
