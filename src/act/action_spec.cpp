/*
 * Parses, tests and prints action filters. parseActionSpec sorts option items into the three
 * collections of an ActionSpec, actionSpecMatches checks one package and kind against them, and
 * actionSpecToString writes them back as items.
 */
#include "act/action_spec.h"

namespace zentor::act {

bool actionSpecMatches(const ActionSpec& spec, const QString& package, const QString& kind)
{
    // A kind that matches everywhere, or a whole package, decides at once; otherwise only that
    // package's own list counts.
    if (spec.actions.contains(kind) || spec.packages.contains(package))
        return true;
    const auto entry = spec.packageActions.constFind(package);
    return entry != spec.packageActions.cend() && entry->contains(kind);
}

} // namespace zentor::act

namespace zentor::util {

std::optional<act::ActionSpec> parseActionSpec(const QStringList& items)
{
    act::ActionSpec spec;
    for (const QString& item : items) {
        const QStringList parts = item.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        // Because empty parts are dropped, "a::b" gives a and b, "a:b:c" keeps only a and b, and
        // ":kind" gives one part with no trailing colon, so it is read as a kind.
        if (parts.size() >= 2)
            spec.packageActions[parts[0]].append(parts[1]);
        else if (item.endsWith(QLatin1Char(':')))
            spec.packages.insert(parts[0]);
        else
            spec.actions.insert(parts[0]);
    }
    if (spec.actions.isEmpty() && spec.packages.isEmpty() && spec.packageActions.isEmpty())
        return std::nullopt;
    return spec;
}

QString actionSpecToString(const act::ActionSpec& spec)
{
    // QSet has no defined order, so kinds and packages come out unordered; packageActions, a QMap,
    // goes by key.
    QStringList items(spec.actions.cbegin(), spec.actions.cend());
    for (const QString& package : spec.packages)
        items.append(package + QLatin1Char(':'));
    for (auto entry = spec.packageActions.cbegin(); entry != spec.packageActions.cend(); ++entry) {
        for (const QString& kind : entry.value())
            items.append(entry.key() + QLatin1Char(':') + kind);
    }
    return items.join(QLatin1Char(','));
}

} // namespace zentor::util
