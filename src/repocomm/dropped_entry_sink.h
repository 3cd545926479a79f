#pragma once

#include <QStringView>

namespace zentor::repocomm {

// Told of the entries of a list that a reading drops as built for another
// architecture, on the reading's thread, one at a time and in list order;
// whoever holds it reads what it noted once the reading has delivered its
// result, which orders the two.
class DroppedEntrySink {
public:
    virtual ~DroppedEntrySink() = default;

    // The list starts, or starts anew: what an earlier list of the same
    // document dropped no longer counts.
    virtual void startList() = 0;
    virtual void dropped(QStringView name, QStringView version, QStringView architecture) = 0;
};

} // namespace zentor::repocomm
