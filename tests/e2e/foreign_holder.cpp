/*
 * Forks a child that opens the file, optionally leads a new session, drops to the other user when
 * running as root, sends 'y' or 'n' over a close-on-exec pipe and then pauses until killed. The
 * parent blocks on that byte. child keeps the pid only while that process lives and is ready, and
 * -1 otherwise.
 */
#include "foreign_holder.h"

#include "other_user.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zentor::support {

namespace {

// In the child of a process with threads: system calls only.
[[noreturn]] void holdAndWait(const char* path, int readyWrite, bool leadsAGroup)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Opened before root is given up, so the holder can keep a file its own user could not open.
    const int held = ::open(path, O_RDONLY);
    const bool asRoot = ::geteuid() == 0;
    const bool ready = held >= 0 && (!leadsAGroup || ::setsid() >= 0) && (!asRoot || becomeOtherUser());
    const char answer = ready ? 'y' : 'n';
    if (::write(readyWrite, &answer, 1) != 1 || !ready)
        ::_exit(1);
    ::close(readyWrite);
    // pause returns after any handled signal, hence the loop.
    for (;;)
        ::pause();
}

} // namespace

ForeignHolder::ForeignHolder(const QString& path, Group group)
{
    const QByteArray nativePath = QFile::encodeName(path);
    int ready[2];
    // On failure child stays -1, so isHolding answers false and the destructor does nothing.
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        holdAndWait(nativePath.constData(), ready[1], group == Group::OwnLed);
    }
    ::close(ready[1]);
    char answer = 'n';
    // read returns 0 if the child exits without writing, because the parent already closed its
    // write end.
    if (child > 0 && (::read(ready[0], &answer, 1) != 1 || answer != 'y')) {
        ::waitpid(child, nullptr, 0);
        child = -1;
    }
    ::close(ready[0]);
}

ForeignHolder::~ForeignHolder()
{
    if (child <= 0)
        return;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

bool ForeignHolder::isHolding()
{
    if (child <= 0)
        return false;
    if (::waitpid(child, nullptr, WNOHANG) == child) {
        // Reaped, so the destructor never kills a pid that may have been reused.
        child = -1;
        return false;
    }
    return true;
}

} // namespace zentor::support
