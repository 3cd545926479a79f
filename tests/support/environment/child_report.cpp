/*
 * Runs a function in a forked child and collects its returned bytes through a pipe. The parent
 * reads until the child's write end closes, then reaps the child.
 */
#include "child_report.h"

#include <sys/wait.h>
#include <unistd.h>

namespace zentor::support {

QByteArray reportOfChild(const std::function<QByteArray()>& work)
{
    int report[2];
    // Failing to create the pipe or to fork both give "no child".
    if (::pipe(report) != 0)
        return "no child";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return "no child";
    }
    if (child == 0) {
        ::close(report[0]);
        // The work runs only in the child, so whatever it changes in the process stays there.
        const QByteArray text = work();
        // One write call; the exit code is 1 when fewer bytes than the text holds were written.
        const bool written = ::write(report[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(report[1]);
    QByteArray text;
    char buffer[256];
    // Reads until end of file or an error, appending whatever has arrived.
    for (ssize_t length; (length = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, int(length));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

} // namespace zentor::support
