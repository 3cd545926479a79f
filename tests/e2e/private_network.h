#pragma once

#include "runner/zentor_runner.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <mutex>
#include <thread>

namespace zentor::support {

// A network of its own for runs of the program, where a request that goes
// to another host than the one meant is seen: a private network namespace,
// with a mount namespace in which /etc/hosts points the given host names at
// 127.0.0.1, and a recorder at 127.0.0.1:80, the port of an http URL that
// names none. The recorder keeps every request it reads, answers one for a
// path that it was given to redirect with a redirect to its location, any
// other whose path begins with "/moved/" with a redirect to the location, one
// for a path that it was given to serve with its body, and any other with
// 404. Making one takes root (unshare, nsenter and setns); failure() says why
// it could not be made.
class PrivateNetwork {
public:
    PrivateNetwork(const QStringList& hostNames, const QByteArray& redirectLocation);
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    // Why the network could not be made; empty once it is.
    QString failure() const { return notMade; }
    // The program run to its end inside the network, in the runner's
    // environment and working folder.
    RunResult run(const ZentorRunner& runner, const QStringList& arguments) const;
    // Each request read so far, as its request line and the host it named:
    // "GET /x HTTP/1.1 (Host: 127.0.0.1)".
    QStringList requests() const;
    // From now on, a request for the path (its target up to a "?") is
    // answered with the body, whichever host it names.
    void serve(const QByteArray& path, const QByteArray& body);
    // From now on, a request for the path is answered with a redirect to
    // the location, as it is written (in UTF-8 where it is not ASCII).
    void redirect(const QByteArray& path, const QByteArray& location);

private:
    // Waits until the holder's shell has made the namespaces and bound the
    // hosts file over /etc/hosts.
    bool holderReady();
    // Opens the recorder's socket inside the namespace, on a thread of its
    // own that enters it, with the loopback interface brought up: a socket
    // stays in the namespace it was made in, whichever thread uses it.
    int listenInside();
    void serve(int listener);
    void answer(int client);

    QTemporaryDir folder; // the hosts file
    // Holds the namespaces while it runs (the shell becomes "cat", which
    // ends when its input closes).
    QProcess holder;
    QString notMade;
    QByteArray location;
    int wake[2] = {-1, -1}; // written to end the recorder
    std::thread recorder;
    mutable std::mutex guard;
    QStringList received; // guarded by guard
    QMap<QByteArray, QByteArray> served; // guarded by guard
    QMap<QByteArray, QByteArray> redirected; // guarded by guard
};

} // namespace zentor::support
