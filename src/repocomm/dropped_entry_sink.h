#pragma once

#include <QStringView>
#include <QUrl>

namespace zentor::repocomm {

// What of an offer the package check refuses.
enum class RefusedPart { Name, Version };

// Told of the entries of a list that a reading drops, as built for another
// architecture or as offering a name or version that the package check
// refuses, on
// the reading's thread, one at a time and in list order; whoever holds it
// reads what it noted once the reading has delivered its result, which
// orders the two.
class DroppedEntrySink {
public:
    virtual ~DroppedEntrySink() = default;

    // The list starts, or starts anew: what an earlier list of the same
    // document dropped no longer counts.
    virtual void startList() = 0;
    virtual void dropped(QStringView name, QStringView version, QStringView architecture) = 0;
    // Entry "number" (from 1) of the list below listUrl, built for the
    // registry's architecture: no file of that name or version would be
    // installed.
    virtual void refusedOffer(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                              RefusedPart refused) = 0;
};

} // namespace zentor::repocomm
