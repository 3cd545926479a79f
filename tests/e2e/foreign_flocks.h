#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zentor::support {

// A local user's process, as root's runs meet it: the other user takes an
// exclusive flock on every folder it can open below the folders, each folder
// included (links not followed), and on each of the files, and holds them
// all until it goes. (Files held open would be programs holding the
// installation's files, which the runs ask about.) Only a process running as
// root can start it; the folders must lie where the other user can reach
// them (openWayFor).
class ForeignFlocks {
public:
    ForeignFlocks(const QStringList& folders, const QStringList& files);
    ~ForeignFlocks();
    ForeignFlocks(const ForeignFlocks&) = delete;
    ForeignFlocks& operator=(const ForeignFlocks&) = delete;

    // Whether it runs and holds what it could take.
    bool isHolding() const;
    // The paths it holds, and the ones it could not open.
    QStringList held() const { return heldPaths; }
    QStringList closed() const { return closedPaths; }

private:
    mutable QProcess process;
    bool ready = false;
    QStringList heldPaths;
    QStringList closedPaths;
};

// Lets the other user pass through every folder from the test's temporary
// root down to the path (search permission only: nothing becomes readable
// or writable that was not), so that what root's runs keep there is open to
// its attempts.
void openWayFor(const QString& path);

} // namespace zentor::support
