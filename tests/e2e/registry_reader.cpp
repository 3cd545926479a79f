#include "registry_reader.h"

#include "other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zentor::support {

namespace {

const QStringList asOtherUser{QStringLiteral("--reuid=%1").arg(otherUser), QStringLiteral("--regid=%1").arg(otherUser),
                              QStringLiteral("--clear-groups")};

// Opens each path without following a link or waiting, and takes a shared
// lock from its first byte to past any end, without waiting; what it holds
// stays held until its input ends. The folder comes first, then the files.
const char* const probeScript = R"(import fcntl, os, sys
kept = []
def take(path):
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        print("closed " + path)
        return
    kept.append(fd)
    try:
        fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB, 0, 0)
        print("held " + path)
    except OSError:
        print("busy " + path)
for entry in os.scandir(sys.argv[1]):
    if not entry.is_dir(follow_symlinks=False):
        take(entry.path)
for path in sys.argv[2:]:
    take(path)
print("ready", flush=True)
sys.stdin.readline()
)";

} // namespace

RangeLockProbe::RangeLockProbe(const QString& folder, const QStringList& files)
{
    // The system's Python: one that PATH finds in root's home is closed to
    // the other user.
    process.start(QStringLiteral("setpriv"),
                  asOtherUser + QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), probeScript, folder} + files);
    while (!ready && process.waitForReadyRead(60'000)) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).chopped(1);
            if (line.startsWith(QStringLiteral("held ")))
                heldPaths << line.mid(5);
            else if (line.startsWith(QStringLiteral("busy ")))
                busyPaths << line.mid(5);
            else if (line.startsWith(QStringLiteral("closed ")))
                closedPaths << line.mid(7);
            else if (line == QStringLiteral("ready"))
                ready = true;
        }
    }
}

RangeLockProbe::~RangeLockProbe()
{
    process.kill();
    process.waitForFinished(10'000);
}

bool RangeLockProbe::isHolding() const
{
    return ready && process.state() == QProcess::Running && !process.waitForFinished(0);
}

OtherUserRuns::OtherUserRuns(const ZentorRunner& runner) : runner(runner)
{
    const QByteArray path = QFile::encodeName(home.path());
    if (::geteuid() == 0 && ::chown(path.constData(), otherUser, otherUser) != 0)
        ADD_FAILURE() << "the other user's home cannot be theirs";
    openToOtherUsers(home.path());
}

RunResult OtherUserRuns::run(const QStringList& arguments) const
{
    return runner.run(asOtherUser + QStringList{ZentorRunner::programPath()} + arguments,
                      {.environment = {{QStringLiteral("HOME"), home.path()},
                                       {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
                                       {QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))}},
                       .workingDirectory = home.path(),
                       .program = QStringLiteral("setpriv")});
}

void openToOtherUsers(const QString& folder)
{
    for (QFileInfo step(folder); !step.isRoot(); step = QFileInfo(step.absolutePath())) {
        if (!step.permissions().testFlag(QFile::ExeOther))
            QFile::setPermissions(step.absoluteFilePath(), step.permissions() | QFile::ExeGroup | QFile::ExeOther);
    }
}

} // namespace zentor::support
