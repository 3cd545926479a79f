#pragma once

#include "repocomm/dropped_entry_sink.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <set>
#include <vector>

namespace zentor::op {

// A package of another architecture as the line that says it is skipped
// names it, and as the merged list orders it.
struct SkippedPackage {
    QString name;
    QString version;
    QString architecture;
};

// What the reading of one repository's list dropped as built for another
// architecture, as much of it as storing the merged list needs: which of its
// packages they are, as their keys (resolve::repositoryPackageKey), and,
// when asked for, what each line that skips one names. Without the names a
// list costs an 8-byte key per distinct dropped package, and room for up to
// three more while the keys grow, whatever the list's texts. Besides, what
// the user is told of the entries it dropped for names or versions that the
// package check refuses, or for file locations that are refused: the first
// few by their places, then how many more.
class DroppedPackages : public repocomm::DroppedEntrySink {
public:
    explicit DroppedPackages(bool keepNames) : keepNames(keepNames) {}

    void startList() override;
    void dropped(QStringView name, QStringView version, QStringView architecture) override;
    void refusedOffer(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                      repocomm::RefusedPart refused) override;
    void refusedLocation(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                         const repocomm::LocationRefusal& refusal) override;

    QStringList refusedOfferWarnings() const;

    // The keys of the distinct packages, in ascending order.
    const std::vector<quint64>& distinctKeys();
    // The package of each key, the first of each; empty unless asked for.
    const QHash<quint64, SkippedPackage>& names() const { return named; }

private:
    // The refusal told, or counted among the more.
    void noteRefusal(const QUrl& listUrl, repocomm::RefusedPart refused, const std::function<QString()>& told);
    // Each key once, in order, and room for as many again: a list of few
    // distinct packages costs what those few do.
    void compact();

    const bool keepNames;
    std::vector<quint64> keys;
    QHash<quint64, SkippedPackage> named;
    // The package dropped last: one listed over and over again (as a list
    // of empty entries is) is noted once, without working out its key again.
    SkippedPackage last;
    bool hasLast = false;
    // A list of many such entries is told in a few lines.
    static constexpr qsizetype namedRefusals = 10;
    QStringList refusals;
    qint64 moreRefusals = 0;
    // What the more were refused for.
    std::set<repocomm::RefusedPart> moreRefused;
    QUrl refusingList;
};

// The packages that the readings of the lists dropped, as the merged list
// holds them: each once, however many lists held it.
struct SkippedPackages {
    qint64 count = 0;
    // Those whose names were kept, in the merged list's order.
    std::vector<SkippedPackage> named;
};

SkippedPackages skippedPackagesOf(const std::vector<DroppedPackages*>& lists);

} // namespace zentor::op
