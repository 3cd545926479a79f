#pragma once

#include "repocomm/package_location.h"

#include <QStringView>
#include <QUrl>

namespace zentor::repocomm {

// What of an offer is refused: its name or version, which the package check
// refuses, or its file's location.
enum class RefusedPart { Name, Version, Location };

// Told of the entries of a list that a reading drops, as built for another
// architecture, as offering a name or version that the package check
// refuses, or as naming a file location that is refused, on the reading's
// thread, one at a time and in list order; whoever holds it reads what it
// noted once the reading has delivered its result, which orders the two.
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
    // Entry "number" (from 1) of the list below listUrl, kept for its
    // architecture, name and version, whose file location is refused:
    // nothing could be fetched from it.
    virtual void refusedLocation(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                                 const LocationRefusal& refusal) = 0;
};

} // namespace zentor::repocomm
