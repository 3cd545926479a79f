/*
 * Reads each request variable once, on the first call, and keeps one counter per variable of how
 * often its named place has been reached. It sends the process SIGKILL or SIGSTOP on the reach
 * that the request names.
 */
#include "platform/stop_point.h"

#ifdef ZENTOR_STOP_POINTS

#include <QByteArray>
#include <QByteArrayList>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace zentor::platform {

namespace {

struct StopRequest {
    QByteArray name;
    int count = 1;
};

StopRequest readStopRequest(const char* variable)
{
    const QByteArray value = qgetenv(variable);
    const QByteArrayList parts = value.split(':');
    // "name" acts on the first reach and "name:3" on the third.
    StopRequest request{parts.value(0), 1};
    if (parts.size() > 1)
        request.count = parts[1].toInt();
    return request;
}

// Whether this reach of the place is the one the request names.
bool isRequested(const StopRequest& request, std::atomic<int>& reached, const char* name)
{
    // The counter only moves when the name matches, so reaches of other places never use up the
    // count.
    return !request.name.isEmpty() && request.name == name && ++reached == request.count;
}

} // namespace

void stopPoint(const char* name)
{
    static const StopRequest stop = readStopRequest("ZENTOR_TEST_STOP_AT");
    static const StopRequest pause = readStopRequest("ZENTOR_TEST_PAUSE_AT");
    static std::atomic<int> reachedStop{0};
    static std::atomic<int> reachedPause{0};
    if (isRequested(stop, reachedStop, name))
        ::kill(::getpid(), SIGKILL);
    if (isRequested(pause, reachedPause, name))
        ::kill(::getpid(), SIGSTOP);
}

} // namespace zentor::platform

#endif
