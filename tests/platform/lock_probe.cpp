/*
 * Asks an outside process whether a path can be locked exclusively: flock -n exits 0 only when it
 * gets the lock at once, optionally run as the other user through setpriv. The second helper keeps
 * a sleeping child alive across the release, so a lock that child inherited shows as held.
 */
#include "lock_probe.h"

#include "other_user.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace zentor::test {

bool freeForAnExclusiveHolder(const QString& path, bool asOtherUser)
{
    QStringList command{"flock", "-n", path, "true"};
    if (asOtherUser) {
        const QString other = QString::number(support::otherUser);
        command = QStringList{"setpriv", "--reuid", other, "--regid", other, "--clear-groups"} + command;
    }
    QProcess probe;
    // takeFirst splits off the program, leaving only its arguments.
    probe.start(command.takeFirst(), command);
    EXPECT_TRUE(probe.waitForFinished(30'000));
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool freeOnceReleasedWhileAProgramRuns(const QString& path, const std::function<void()>& release)
{
    QProcess child;
    child.start("sleep", {"60"});
    EXPECT_TRUE(child.waitForStarted());
    release();
    const bool free = freeForAnExclusiveHolder(path);
    child.kill();
    child.waitForFinished();
    return free;
}

} // namespace zentor::test
