/*
 * The constructor writes a hosts file and starts a holder process under unshare that makes a
 * network and a mount namespace, binds the file over /etc/hosts and then idles as cat. A helper
 * thread enters that network namespace to open a listener, which the recorder thread serves until
 * the destructor writes to the wake pipe. run starts the program through nsenter in the holder's
 * namespaces. The test thread and the recorder share the received requests, served bodies and
 * redirects under guard. A failed step leaves its reason in notMade and starts no recorder.
 */
#include "private_network.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zentor::support {

namespace {

QString systemError(const char* what)
{
    // errno is read here, so this must be called straight after the failing call.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The head of one request, up to its blank line; what came when the client
// stops sending or waits for more than a few seconds.
QByteArray readHead(int client)
{
    QByteArray head;
    char buffer[4096];
    while (!head.contains("\r\n\r\n")) {
        pollfd readable{.fd = client, .events = POLLIN, .revents = 0};
        // A 5 s silence, a poll error or a closed connection ends the loop, so the head may come
        // back partial or empty.
        if (::poll(&readable, 1, 5000) <= 0)
            break;
        const ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0)
            break;
        head.append(buffer, int(got));
    }
    return head;
}

QString describedRequest(const QByteArray& head)
{
    // Lines keep their trailing "\r" until trimmed. If several Host lines appear the last one
    // wins, and without any the host is empty.
    const QList<QByteArray> lines = head.split('\n');
    QByteArray host;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("host:"))
            host = line.mid(5).trimmed();
    }
    return QStringLiteral("%1 (Host: %2)")
        .arg(QString::fromUtf8(lines.value(0).trimmed()), QString::fromUtf8(host));
}

} // namespace

PrivateNetwork::PrivateNetwork(const QStringList& hostNames, const QByteArray& redirectLocation)
    : location(redirectLocation)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (::geteuid() != 0 || unshare.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("nsenter")).isEmpty()) {
        notMade = QStringLiteral("a private network namespace takes root, unshare and nsenter");
        return;
    }
    const QString hosts = folder.filePath(QStringLiteral("hosts"));
    QFile file(hosts);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("127.0.0.1 localhost " + hostNames.join(QLatin1Char(' ')).toUtf8() + "\n") < 0) {
        notMade = QStringLiteral("the hosts file cannot be written");
        return;
    }
    file.close();
    // "$0" is the hosts path, the first argument after the script. Because of "&&", "ready" is
    // printed only once the bind worked, and cat keeps the namespaces alive until its input
    // closes.
    holder.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("--"),
                           QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                           QStringLiteral("mount --bind \"$0\" /etc/hosts && echo ready && exec cat"), hosts});
    if (!holderReady()) {
        notMade = QStringLiteral("the namespaces cannot be made: %1")
                      .arg(QString::fromLocal8Bit(holder.readAllStandardError()).trimmed());
        return;
    }
    const int listener = listenInside();
    // listenInside has already set notMade on failure.
    if (listener < 0)
        return;
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        notMade = systemError("pipe2");
        ::close(listener);
        return;
    }
    // The recorder starts only after every step succeeded, so a joinable thread means the listener
    // and the pipe both exist.
    recorder = std::thread([this, listener] { serve(listener); });
}

PrivateNetwork::~PrivateNetwork()
{
    if (recorder.joinable()) {
        (void)::write(wake[1], "x", 1);
        recorder.join();
    }
    // Both ends stay -1 when the constructor returned before pipe2.
    for (const int end : wake) {
        if (end >= 0)
            ::close(end);
    }
    if (holder.state() == QProcess::NotRunning)
        return;
    // Closing cat's input ends the holder; after 30 s it is killed.
    holder.closeWriteChannel();
    if (!holder.waitForFinished(30000))
        holder.kill();
}

bool PrivateNetwork::holderReady()
{
    if (!holder.waitForStarted(30000))
        return false;
    QByteArray said;
    // Output may arrive in pieces, so it is gathered until "ready\n" appears, with each wait
    // lasting at most 30 s.
    while (!said.contains("ready\n")) {
        if (!holder.waitForReadyRead(30000))
            return false;
        said += holder.readAllStandardOutput();
    }
    return true;
}

int PrivateNetwork::listenInside()
{
    int listener = -1;
    // The holder's network namespace, reached through its process id.
    const QByteArray namespacePath = "/proc/" + QByteArray::number(holder.processId()) + "/ns/net";
    // The thread is joined before returning, so the captures by reference stay valid and the
    // calling thread never changes namespace.
    std::thread opener([&] {
        const int space = ::open(namespacePath.constData(), O_RDONLY | O_CLOEXEC);
        if (space < 0 || ::setns(space, CLONE_NEWNET) != 0) {
            notMade = systemError("setns");
            if (space >= 0)
                ::close(space);
            return;
        }
        ::close(space);
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ifreq loopback{};
        std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
        // The loopback interface of a new network namespace starts down; its flags are read and
        // IFF_UP is set on them.
        const bool up = socket >= 0 && ::ioctl(socket, SIOCGIFFLAGS, &loopback) == 0
                     && (loopback.ifr_flags |= IFF_UP, ::ioctl(socket, SIOCSIFFLAGS, &loopback) == 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(80);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!up || ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(socket, 16) != 0) {
            notMade = systemError("the recorder cannot listen at 127.0.0.1:80");
            if (socket >= 0)
                ::close(socket);
            return;
        }
        listener = socket;
    });
    opener.join();
    return listener;
}

void PrivateNetwork::serve(int listener)
{
    for (;;) {
        pollfd events[] = {{.fd = listener, .events = POLLIN, .revents = 0},
                           {.fd = wake[0], .events = POLLIN, .revents = 0}};
        // There is no timeout. On EINTR every revents stays 0, so the loop just polls again.
        if (::poll(events, 2, -1) < 0 && errno != EINTR)
            break;
        // The wake pipe is checked first, so a pending connection cannot hold up shutdown.
        if (events[1].revents != 0)
            break;
        if (events[0].revents == 0)
            continue;
        // Clients are answered one at a time on this thread, one response each before closing.
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            answer(client);
            ::close(client);
        }
    }
    ::close(listener);
}

void PrivateNetwork::answer(int client)
{
    const QByteArray head = readHead(client);
    // A connection that the program opened and asked nothing on (one of a
    // pool) holds no request.
    if (head.isEmpty())
        return;
    // The second space-separated word of the head: "GET /x?y HTTP/1.1" gives "/x?y".
    const QByteArray path = head.split(' ').value(1);
    std::optional<QByteArray> body;
    std::optional<QByteArray> movedTo;
    {
        const std::lock_guard lock(guard);
        received << describedRequest(head);
        const qsizetype query = path.indexOf('?');
        // Only served bodies ignore the query ("/x?y" looks up "/x"); redirects match the full
        // path.
        const QByteArray target = query < 0 ? path : path.left(query);
        if (served.contains(target))
            body = served.value(target);
        if (redirected.contains(path))
            movedTo = redirected.value(path);
        else if (path.startsWith("/moved/"))
            movedTo = location;
    }
    // Precedence runs from a given redirect, to a "/moved/" path, to a served body, to 404. Each
    // answer closes the connection.
    const QByteArray response = movedTo
        ? "HTTP/1.1 302 Found\r\nLocation: " + *movedTo + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
        : body ? "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body->size())
                + "\r\nConnection: close\r\n\r\n" + *body
               : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    (void)::write(client, response.constData(), size_t(response.size()));
}

RunResult PrivateNetwork::run(const ZentorRunner& runner, const QStringList& arguments) const
{
    // nsenter joins the holder's mount and network namespaces, so the program sees the bound
    // /etc/hosts and the recorder's loopback.
    return runner.run(QStringList{QStringLiteral("--target"), QString::number(holder.processId()),
                                  QStringLiteral("--mount"), QStringLiteral("--net"),
                                  QStringLiteral("--wd=") + runner.workingDirectory(), QStringLiteral("--"),
                                  ZentorRunner::programPath()}
                          + arguments,
                      {.program = QStandardPaths::findExecutable(QStringLiteral("nsenter"))});
}

QStringList PrivateNetwork::requests() const
{
    const std::lock_guard lock(guard);
    // The list is returned as a copy taken under the lock, so the recorder can keep appending.
    return received;
}

void PrivateNetwork::serve(const QByteArray& path, const QByteArray& body)
{
    const std::lock_guard lock(guard);
    served.insert(path, body);
}

void PrivateNetwork::redirect(const QByteArray& path, const QByteArray& location)
{
    const std::lock_guard lock(guard);
    redirected.insert(path, location);
}

} // namespace zentor::support
