#pragma once

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

// The front-end driver on a pseudo-terminal, as a person at a console runs it.
class PtyProcess {
public:
    // How the driver runs on the terminal: as the leader of its session, as
    // a terminal window starts a program, or as a job that a shell with job
    // control started: in a process group of its own, which has the
    // terminal, below the shell, which waits for it to end (and so lets a
    // SIGTSTP stop it, which the system drops for a session's leader).
    enum class Place { SessionLeader, ShellJob };

    explicit PtyProcess(const QStringList& arguments, Place place = Place::SessionLeader);
    ~PtyProcess();

    void type(const QByteArray& keys);
    // Reads the terminal until its output holds the text; false when it does
    // not come in time or the driver ended first.
    bool waitFor(const QByteArray& text);
    // Waits until the terminal echoes typed keys (or stops doing so): the
    // driver switches it for password entry, and nothing announces the switch.
    bool waitForEcho(bool on);
    // Everything the terminal showed so far.
    QByteArray output() const { return shown; }
    // Sends the driver the signal, as another process or a hang-up does.
    void signal(int signalNumber);
    // Waits until the driver is stopped; false when it is not in time.
    bool waitForStop() const;
    // Whether the terminal echoes typed keys now, and setting it so, as the
    // shell that has the terminal while the driver is stopped does.
    bool echoes() const;
    void setEcho(bool on);
    // Waits for the driver to end and returns its wait status.
    int waitForExit();

private:
    bool readSome(int timeoutMs);

    // The driver's id: the shell's job where there is a shell.
    pid_t driver() const;

    Place place;
    pid_t pid = -1;
    int master = -1;
    QByteArray shown;
};
