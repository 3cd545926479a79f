#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <ostream>

namespace zentor::support {

// How the other user's process locks what it opens: an exclusive or a
// shared flock, or a fcntl record lock (a write lock where it may write).
enum class ForeignLock { Exclusive, Shared, Record };

void PrintTo(ForeignLock lock, std::ostream* out);

// What it reaches for. Links below a folder are neither followed nor taken.
struct ForeignTargets {
    // Every folder below each, each included.
    QStringList folders{};
    // Every folder and file below each, each included.
    QStringList trees{};
    QStringList files{};
};

// A local user's process, as root's runs meet it: the other user locks
// everything of the targets that it can open, without waiting, and holds it
// all until it goes. Only a process running as root can start it; the
// targets must lie where the other user can reach them (openWayFor).
class ForeignLocks {
public:
    explicit ForeignLocks(const ForeignTargets& targets, ForeignLock lock = ForeignLock::Exclusive);
    ~ForeignLocks();
    ForeignLocks(const ForeignLocks&) = delete;
    ForeignLocks& operator=(const ForeignLocks&) = delete;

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
