/*
 * Collects, for one repository list at a time, the keys of the packages it dropped as built for
 * another architecture, and a capped set of warnings about refused offers and locations. startList
 * clears everything from the previous list, so a single object can serve every list in turn. Keys
 * are appended unsorted, and they are sorted and de-duplicated only when the vector is full or
 * when distinctKeys is called. skippedPackagesOf then merges the distinct keys of several lists,
 * so that each package is counted once however many lists held it, and orders the names that were
 * kept.
 */
#include "op/dropped_packages.h"

#include "repocomm/list_scope.h"
#include "resolve/repository_package_less.h"

#include <algorithm>

namespace zentor::op {

// refusingList is not cleared here: it is read only when this list has more than namedRefusals
// refusals, and each of those refusals sets it again.
void DroppedPackages::startList()
{
    keys.clear();
    named.clear();
    hasLast = false;
    refusals.clear();
    moreRefusals = 0;
    moreRefused.clear();
}

void DroppedPackages::refusedOffer(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                                   repocomm::RefusedPart refused)
{
    // The warning text is built inside the lambda, so only the first namedRefusals refusals pay
    // for formatting it; the later ones only update a counter and a set.
    noteRefusal(listUrl, refused,
                [&] { return repocomm::ListScope::refusedOffer(listUrl, number, name, version, refused); });
}

void DroppedPackages::refusedLocation(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                                      const repocomm::LocationRefusal& refusal)
{
    noteRefusal(listUrl, repocomm::RefusedPart::Location,
                [&] { return repocomm::ListScope::refusedLocation(listUrl, number, name, version, refusal); });
}

void DroppedPackages::noteRefusal(const QUrl& listUrl, repocomm::RefusedPart refused,
                                  const std::function<QString()>& told)
{
    // With namedRefusals at 10, refusals 1 to 10 are stored as text. The 11th and later only raise
    // moreRefusals and record what they were refused for, so 25 refusals give ten lines and one
    // summary of 15 more.
    if (refusals.size() < namedRefusals) {
        refusals.append(told());
    } else {
        ++moreRefusals;
        moreRefused.insert(refused);
    }
    // The summary names the list that refused last.
    refusingList = listUrl;
}

QStringList DroppedPackages::refusedOfferWarnings() const
{
    // The summary line is added only when at least one refusal went beyond the named ones.
    if (moreRefusals == 0)
        return refusals;
    return refusals + QStringList{repocomm::ListScope::moreRefusedOffers(refusingList, moreRefusals, moreRefused)};
}

void DroppedPackages::dropped(QStringView name, QStringView version, QStringView architecture)
{
    // A run of identical entries is noted once, without working out its key again.
    if (hasLast && name == last.name && version == last.version && architecture == last.architecture)
        return;
    // Into the room the texts already have.
    last.name.setUnicode(name.data(), int(name.size()));
    last.version.setUnicode(version.data(), int(version.size()));
    last.architecture.setUnicode(architecture.data(), int(architecture.size()));
    hasLast = true;
    const quint64 key = resolve::repositoryPackageKey({name, version, architecture});
    // Compacting just before the vector would reallocate lets push_back stay within the capacity
    // that compact reserved. For example, with 64 keys in a capacity of 64: 10 distinct keys leave
    // 10 and no growth, while 40 distinct keys (more than 32) make compact reserve 128.
    if (keys.size() == keys.capacity())
        compact();
    keys.push_back(key);
    // The first spelling seen for a key is the one kept.
    if (keepNames && !named.contains(key))
        named.insert(key, {name.toString(), version.toString(), architecture.toString()});
}

const std::vector<quint64>& DroppedPackages::distinctKeys()
{
    // Compacting makes the vector sorted and unique. The reference is to the internal vector,
    // which the next dropped call may change.
    compact();
    return keys;
}

void DroppedPackages::compact()
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Growing once the distinct keys fill half the room keeps the sorting to
    // a few times the keys noted.
    if (keys.size() > keys.capacity() / 2)
        keys.reserve(std::max<std::size_t>(2 * keys.capacity(), 64));
}

SkippedPackages skippedPackagesOf(const std::vector<DroppedPackages*>& lists)
{
    // Each list's keys are distinct within that list, but the same key may appear in several
    // lists, so the keys are collected from all lists and de-duplicated once more here.
    std::vector<quint64> keys;
    QHash<quint64, SkippedPackage> named;
    for (DroppedPackages* list : lists) {
        const std::vector<quint64>& distinct = list->distinctKeys();
        keys.insert(keys.end(), distinct.cbegin(), distinct.cend());
        // Where two lists name the same key, the name from the earlier list in the vector is kept.
        for (auto package = list->names().cbegin(); package != list->names().cend(); ++package) {
            if (!named.contains(package.key()))
                named.insert(package.key(), package.value());
        }
    }
    std::sort(keys.begin(), keys.end());
    // Counts the distinct keys without erasing the rest. The count covers every list, while named
    // holds only packages from lists that kept names, so it may be shorter than count.
    SkippedPackages skipped{qint64(std::unique(keys.begin(), keys.end()) - keys.begin()),
                            std::vector<SkippedPackage>(named.cbegin(), named.cend())};
    // Sorted with the comparison that orders the merged list, not in hash order.
    std::sort(skipped.named.begin(), skipped.named.end(), [](const SkippedPackage& a, const SkippedPackage& b) {
        return resolve::compareRepositoryPackages({a.name, a.version, a.architecture},
                                                  {b.name, b.version, b.architecture}) < 0;
    });
    return skipped;
}

} // namespace zentor::op
