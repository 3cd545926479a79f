#pragma once

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

// The front-end driver on a pseudo-terminal, as a person at a console runs it.
class PtyProcess {
public:
    explicit PtyProcess(const QStringList& arguments);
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
    // Waits for the driver to end and returns its wait status.
    int waitForExit();

private:
    bool readSome(int timeoutMs);

    pid_t pid = -1;
    int master = -1;
    QByteArray shown;
};
