/*
 * LinkSwapper forks a child that enters the folder, becomes the other user and renames each pair
 * over and over. The child stops when the parent closes the stop pipe, then sends its success
 * count through the count pipe. stop() closes that end, reads the count and reaps the child; the
 * destructor calls it.
 */
#include "link_swapper.h"

#include "other_user.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zentor::support {

namespace {

// In the child of a process with threads: system calls only, no allocation.
[[noreturn]] void swapUntilStopped(const char* folder, const std::vector<const char*>& names, bool aloneMoves,
                                   int stopRead, int countWrite)
{
    // If entering the folder or changing user fails, the loop never runs and -1 is reported.
    const bool ready = ::chdir(folder) == 0 && becomeOtherUser();
    int exchanged = ready ? 0 : -1;
    char byte = 0;
    // The stop pipe reads "would block" until the test closes its end.
    while (ready && ::read(stopRead, &byte, 1) < 0 && errno == EAGAIN) {
        // Names come in pairs; an odd last name is ignored.
        for (size_t pair = 0; pair + 1 < names.size(); pair += 2) {
            const char* first = names[pair];
            const char* second = names[pair + 1];
            // An exchange needs both names present. With Moves, a lone entry is moved to the free
            // name instead, and that move counts as well.
            if (::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0
                || (aloneMoves && (::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_NOREPLACE) == 0
                                   || ::renameat2(AT_FDCWD, second, AT_FDCWD, first, RENAME_NOREPLACE) == 0)))
                ++exchanged;
        }
    }
    const bool written = ::write(countWrite, &exchanged, sizeof exchanged) == sizeof exchanged;
    ::_exit(written ? 0 : 1);
}

} // namespace

LinkSwapper::LinkSwapper(const QString& folder, const QVector<QPair<QString, QString>>& pairs, Alone alone)
{
    // The byte arrays must outlive the pointers in names. They are prepared before the fork
    // because the child may not allocate.
    const QByteArray folderBytes = QFile::encodeName(folder);
    QVector<QByteArray> nameBytes;
    for (const auto& [first, second] : pairs)
        nameBytes << QFile::encodeName(first) << QFile::encodeName(second);
    std::vector<const char*> names;
    for (const QByteArray& name : nameBytes)
        names.push_back(name.constData());
    int stopPipe[2];
    int countPipe[2];
    // O_CLOEXEC keeps programs started later from inheriting the stop pipe's write end, which
    // would keep the child running.
    if (::pipe2(stopPipe, O_CLOEXEC) != 0)
        return;
    if (::pipe2(countPipe, O_CLOEXEC) != 0) {
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
        return;
    }
    ::fcntl(stopPipe[0], F_SETFL, O_NONBLOCK);
    child = ::fork();
    if (child < 0) {
        for (const int end : {stopPipe[0], stopPipe[1], countPipe[0], countPipe[1]})
            ::close(end);
        return;
    }
    if (child == 0) {
        ::close(stopPipe[1]);
        ::close(countPipe[0]);
        swapUntilStopped(folderBytes.constData(), names, alone == Alone::Moves, stopPipe[0], countPipe[1]);
    }
    ::close(stopPipe[0]);
    ::close(countPipe[1]);
    stopWrite = stopPipe[1];
    countRead = countPipe[0];
}

LinkSwapper::~LinkSwapper()
{
    stop();
}

int LinkSwapper::stop()
{
    if (child <= 0)
        return -1;
    ::close(stopWrite);
    int exchanged = -1;
    if (::read(countRead, &exchanged, sizeof exchanged) != sizeof exchanged)
        exchanged = -1;
    ::close(countRead);
    ::waitpid(child, nullptr, 0);
    // Resetting child makes a second call, such as the destructor's, return -1.
    child = -1;
    return exchanged;
}

} // namespace zentor::support
