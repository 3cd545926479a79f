/*
 * Runs the foreign locker as the other user through setpriv. The constructor reads its output
 * until "ready" to learn which paths it holds or could not open. openWayFor separately adds search
 * permission for others on the folders above a path.
 */
#include "foreign_locks.h"

#include "other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace zentor::support {

namespace {

const char* lockWord(ForeignLock lock)
{
    switch (lock) {
    case ForeignLock::Exclusive:
        return "exclusive";
    case ForeignLock::Shared:
        return "shared";
    case ForeignLock::Record:
        return "record";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

} // namespace

void PrintTo(ForeignLock lock, std::ostream* out)
{
    *out << lockWord(lock);
}

ForeignLocks::ForeignLocks(const ForeignTargets& targets, ForeignLock lock)
{
    const QString other = QString::number(otherUser);
    // All three group flags are always passed, even for empty lists. With no folders, "--folders"
    // is followed directly by "--trees", so each list is read under its own flag.
    process.start("setpriv", QStringList{"--reuid", other, "--regid", other, "--clear-groups",
                                         ZENTOR_FOREIGN_LOCKER, lockWord(lock), "--folders"}
                                 + targets.folders + QStringList{"--trees"} + targets.trees
                                 + QStringList{"--files"} + targets.files);
    // Each wait lasts up to 30 seconds. If the locker ends or stays silent, the loop stops with
    // ready still false.
    while (!ready && process.waitForReadyRead(30'000)) {
        while (process.canReadLine()) {
            // canReadLine makes sure a whole line is read, and chopped(1) drops its newline. The
            // offsets 5 and 7 are the lengths of "held " and "closed ", and "busy" lines are not
            // recorded.
            const QString line = QString::fromUtf8(process.readLine()).chopped(1);
            if (line.startsWith("held "))
                heldPaths << line.mid(5);
            else if (line.startsWith("closed "))
                closedPaths << line.mid(7);
            else if (line == "ready")
                ready = true;
        }
    }
}

ForeignLocks::~ForeignLocks()
{
    // The locker waits for its input to end, so it is killed rather than left to finish.
    process.kill();
    process.waitForFinished(10'000);
}

bool ForeignLocks::isHolding() const
{
    // Zero-timeout waitForFinished asks the system, so a locker that was just ended no longer
    // counts.
    return ready && process.state() == QProcess::Running && !process.waitForFinished(0);
}

void openWayFor(const QString& path)
{
    const QString top = QDir::cleanPath(QDir::tempPath());
    // Walks upwards, so "/tmp/t/a" under a temporary root of "/tmp" visits "/tmp/t/a", "/tmp/t"
    // and then "/tmp". The loop also stops once a path no longer starts with the root.
    for (QString folder = QDir::cleanPath(path); folder.startsWith(top); folder = QFileInfo(folder).path()) {
        struct stat status {};
        const QByteArray native = QFile::encodeName(folder);
        if (::stat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            ::chmod(native.constData(), (status.st_mode & 07777) | S_IXOTH);
        if (folder == top)
            break;
    }
}

} // namespace zentor::support
